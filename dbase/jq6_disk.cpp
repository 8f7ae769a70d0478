#include "dbase/jq6_disk.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <winternl.h>
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_glbl.h"

namespace {

JQobjFileColl* gOpenFiles = nullptr;

void InitializeDiskUnit()
{
    if (!gOpenFiles)
        gOpenFiles = new JQobjFileColl();
}

void FinalizeDiskUnit()
{
    ReleaseOpenFiles();
    FreeAndNil(gOpenFiles);
}

const TUnitRegistration diskUnit("jq6_disk", urDBase + 1, &InitializeDiskUnit, &FinalizeDiskUnit);

HANDLE AsHandle(NativeUInt h)
{
    return reinterpret_cast<HANDLE>(h);
}

// The system's read at an offset, which also leaves the file pointer behind
// the bytes read: one call where a seek and a read are two. (ReadFile
// given the offset in an OVERLAPPED takes a far slower road through the
// emulator; writes still seek, where the pointer is not already.)
using ReadAtOffset = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                      PLARGE_INTEGER, PULONG);

ReadAtOffset SystemReadAtOffset()
{
    static const auto read = reinterpret_cast<ReadAtOffset>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtReadFile")));
    return read;
}

} // namespace

Integer ReadHandleAt(void* handle, Int64 offset, void* buffer, Integer length)
{
    if (length <= 0)
        return 0;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (SystemReadAtOffset()) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result = SystemReadAtOffset()(handle, nullptr, nullptr, nullptr, &status, buffer,
                                                     static_cast<ULONG>(length), &at, nullptr);
        constexpr NTSTATUS endOfFile = static_cast<NTSTATUS>(0xC0000011L);
        if (result == endOfFile)
            return 0;
        return result < 0 ? -1 : static_cast<Integer>(status.Information);
    }
    DWORD got = 0;
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) ||
        !ReadFile(handle, buffer, static_cast<DWORD>(length), &got, nullptr))
        return -1;
    return static_cast<Integer>(got);
}

JQobjFileColl* OpenFiles()
{
    return gOpenFiles;
}

void ReleaseOpenFiles()
{
    if (!gOpenFiles)
        return;
    // Everything kept in memory reaches the files while locks and handles
    // are still valid: a table closed only here would otherwise leave its
    // header with a stale record count for other programs.
    for (int i = 0; i < gOpenFiles->Count(); ++i) {
        JQO_DiskFile* file = gOpenFiles->Files(i);
        if (!file)
            continue;
        try {
            file->SaveBeforeExit();
        } catch (const Exception&) {
        }
    }
    for (int i = 0; i < gOpenFiles->Count(); ++i) {
        JQO_DiskFile* file = gOpenFiles->Files(i);
        if (!file)
            continue;
        if (file->lockCount_ > 0 && file->sharedMode_)
            UnlockBytes(file->handle_, file->lockOffset_, file->lockLength_);
        file->lockCount_ = 0;
        file->CloseHandleOnly();
    }
    gOpenFiles->ClearItems();
}

// --- JQO_DiskFile ----------------------------------------------------------

JQO_DiskFile::JQO_DiskFile(const String& fileName, bool readWrite, bool shared)
    : fileName_(ExpandName(fileName)), sharedMode_(shared), readWrite_(readWrite)
{
    fileFound_ = FileExists(fileName_);
}

JQO_DiskFile::~JQO_DiskFile()
{
    // A destructor must not throw: bytes that cannot be written now are lost
    // either way, and the handle still has to be closed.
    try {
        WritePending();
    } catch (const Exception&) {
        pendingLength_ = 0;
        DropBlocks();
    }
    // Not virtual here: a descendant's part is already gone.
    JQO_DiskFile::Close();
}

void JQO_DiskFile::SaveBeforeExit()
{
    WritePending();
}

String JQO_DiskFile::ExpandName(const String& name)
{
    const std::size_t colon = name.find(':', 2);
    if (name.find("\\\\") != String::npos || colon != String::npos)
        return name;
    return ExpandFileName(name);
}

void JQO_DiskFile::RaiseError(const char* message) const
{
    throw EPelmiraError(Format(message, fileName_));
}

void JQO_DiskFile::RaiseErrorAt(const char* message, Int64 offset) const
{
    throw EPelmiraError(Format(jq6_cnst::SAtFileOffset, Format(message, fileName_), offset));
}

void JQO_DiskFile::CloseHandleOnly()
{
    DropReadAhead();
    DropBlocks();
    held_ = false;
    pendingLength_ = 0;
    if (handle_ != INVALID_FILE_HANDLE)
        CloseHandle(AsHandle(handle_));
    handle_ = INVALID_FILE_HANDLE;
    filePointer_ = -1;
    closed_ = true;
    position_ = 0;
}

bool JQO_DiskFile::Close()
{
    if (closed_)
        return true;
    try {
        WritePending();
    } catch (const Exception&) {
        // Still closed, so that the file is not left open and locked.
        pendingLength_ = 0;
        DropBlocks();
        Close();
        throw;
    }
    if (lockCount_ > 0) {
        // Closing the handle drops the system's lock anyway, so a refused
        // release must not keep the file open.
        if (sharedMode_)
            UnlockBytes(handle_, lockOffset_, lockLength_);
        lockCount_ = 0;
    }
    if (gOpenFiles)
        gOpenFiles->Remove(this);
    CloseHandleOnly();
    return true;
}

Int64 JQO_DiskFile::SystemSize()
{
    LARGE_INTEGER zero, end;
    zero.QuadPart = 0;
    if (closed_ || !SetFilePointerEx(AsHandle(handle_), zero, &end, FILE_END)) {
        filePointer_ = -1;
        RaiseError(jq6_cnst::SFileSizeError);
    }
    filePointer_ = end.QuadPart;
    return end.QuadPart;
}

bool JQO_DiskFile::SeekTo(Integer offset)
{
    if (offset < 0)
        return false;
    // Reads and writes in file order find the pointer where the last
    // call left it: the seek would only cost a system call.
    if (filePointer_ == offset)
        return true;
    ++systemSeeks_;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) {
        filePointer_ = -1;
        return false;
    }
    filePointer_ = offset;
    return true;
}

Integer JQO_DiskFile::FileSize()
{
    WritePending();
    const Int64 end = SystemSize();
    // Offsets are 32-bit: a larger file shows only what they can reach.
    return end > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Integer>(end);
}

void JQO_DiskFile::Flush()
{
    if (closed_)
        return;
    WritePending();
    if (!FlushHandle(handle_))
        RaiseError(jq6_cnst::SFlushError);
    written_ = false;
}

bool JQO_DiskFile::LockWholeFile()
{
    if (!sharedMode_)
        return true;
    return LockRange(0, WholeFileLength);
}

bool JQO_DiskFile::LockRange(Cardinal offset, Cardinal length)
{
    if (!sharedMode_) {
        ++lockCount_;
        lockOffset_ = offset;
        lockLength_ = length;
        return true;
    }
    if (lockCount_ <= 0) {
        lockOffset_ = offset;
        lockLength_ = length;
        if (!LockBytes(handle_, offset, length))
            return false;
        lockCount_ = 1;
        return true;
    }
    if (lockOffset_ == offset && lockLength_ == length) {
        ++lockCount_;
        return true;
    }
    return false;
}

void JQO_DiskFile::LockRangeWaiting(Cardinal offset, Cardinal length)
{
    for (int attempt = 0; attempt < LockWaitMs / LockRetryMs; ++attempt) {
        if (LockRange(offset, length))
            return;
        SleepMs(LockRetryMs);
    }
    RaiseError(jq6_cnst::SCanNotLock);
}

bool JQO_DiskFile::HasFullAccess() const
{
    return !sharedMode_ || (lockCount_ > 0 && lockOffset_ == 0 && lockLength_ == WholeFileLength);
}

Integer JQO_DiskFile::ReadDirect(Integer offset, void* buffer, Integer length)
{
    DWORD got = 0;
    if (length > 0) {
        WritePendingOver(offset, length);
        ++systemReads_;
        systemReadBytes_ += length;
        bool done = false;
        if (filePointer_ != offset && offset >= 0 && SystemReadAtOffset()) {
            IO_STATUS_BLOCK status{};
            LARGE_INTEGER at;
            at.QuadPart = offset;
            const NTSTATUS result = SystemReadAtOffset()(AsHandle(handle_), nullptr, nullptr, nullptr, &status, buffer,
                                                         static_cast<ULONG>(length), &at, nullptr);
            constexpr NTSTATUS endOfFile = static_cast<NTSTATUS>(0xC0000011L);
            if (result != endOfFile && result < 0) {
                filePointer_ = -1;
                RaiseError(jq6_cnst::SReadError);
            }
            got = result == endOfFile ? 0 : static_cast<DWORD>(status.Information);
            done = true;
        }
        if (!done && (!SeekTo(offset) || !ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(length), &got, nullptr))) {
            filePointer_ = -1;
            RaiseError(jq6_cnst::SReadError);
        }
        filePointer_ = static_cast<Int64>(offset) + got;
    }
    return static_cast<Integer>(got);
}

void JQO_DiskFile::SetReadAhead(Integer size)
{
    constexpr Integer block = 512;
    DropReadAhead();
    aheadSize_ = size <= 0 ? 0 : std::min<Integer>((size + block - 1) / block, 0x100000) * block;
    if (aheadSize_ == 0)
        std::vector<char>().swap(ahead_);
}

Integer JQO_DiskFile::ReadAt(Integer offset, void* buffer, Integer length)
{
    if (BlockCaching() && length > 0 && offset >= 0) {
        if (length <= BlockCache() / 8) {
            lastCount_ = ReadCached(offset, buffer, length);
        } else {
            WriteBlocks();
            lastCount_ = ReadDirect(offset, buffer, length);
        }
        position_ = offset + length;
        return lastCount_;
    }
    Integer got;
    const Integer windowStart = aheadSize_ > 0 && offset >= 0 ? offset - offset % aheadSize_ : 0;
    const bool windowed = aheadSize_ > 0 && !sharedMode_ && length > 0 && offset >= 0 && length <= aheadSize_ / 2 &&
                          static_cast<Int64>(offset) + length <= static_cast<Int64>(windowStart) + aheadSize_;
    if (!windowed) {
        got = ReadDirect(offset, buffer, length);
    } else {
        // A window cut short by the end of the file is read again when the
        // request reaches past it: the file may have grown since.
        if (aheadLength_ == 0 || aheadOffset_ != windowStart ||
            static_cast<Int64>(offset) + length > static_cast<Int64>(aheadOffset_) + aheadLength_) {
            ahead_.resize(static_cast<std::size_t>(aheadSize_));
            aheadLength_ = 0;
            aheadLength_ = ReadDirect(windowStart, ahead_.data(), aheadSize_);
            aheadOffset_ = windowStart;
        }
        const Integer start = offset - aheadOffset_;
        got = std::min(length, std::max<Integer>(0, aheadLength_ - start));
        if (got > 0)
            std::memcpy(buffer, ahead_.data() + start, static_cast<std::size_t>(got));
    }
    lastCount_ = got;
    position_ = offset + (length > 0 ? length : 0);
    return lastCount_;
}

void JQO_DiskFile::SetWriteBehind(Integer size)
{
    WritePending();
    // Collected bytes are acknowledged before they reach the system: no
    // more of them wait than a killed process may lose.
    behindSize_ = size <= 0 ? 0 : std::min<Integer>(size, UnwrittenGrowthLimit);
    if (behindSize_ == 0)
        std::vector<char>().swap(pending_);
}

void JQO_DiskFile::WritePending()
{
    WriteBlocks();
    if (pendingLength_ <= 0)
        return;
    const Integer length = pendingLength_;
    pendingLength_ = 0; // a failed write is reported once, not at every later call
    try {
        WriteDirect(pendingOffset_, pending_.data(), length);
    } catch (const Exception&) {
        PendingWriteFailed();
        throw;
    }
}

void JQO_DiskFile::WriteThrough(Integer offset, const void* buffer, Integer length)
{
    if (length <= 0)
        return;
    written_ = true;
    if (BlockCaching() && readWrite_ && offset >= 0) {
        WriteAround(offset, buffer, length);
        return;
    }
    WritePending();
    DropReadAhead();
    WriteDirect(offset, buffer, length);
}

Int64 JQO_DiskFile::LastWriteTime()
{
    FILETIME written{};
    if (closed_ || !GetFileTime(AsHandle(handle_), nullptr, nullptr, &written))
        return 0;
    return static_cast<Int64>((static_cast<UInt64>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

void JQO_DiskFile::DateNotBefore(Int64 time)
{
    if (closed_ || !readWrite_ || time <= 0)
        return;
    WritePending();
    if (LastWriteTime() >= time)
        return;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<UInt64>(time) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<UInt64>(time) >> 32);
    SetFileTime(AsHandle(handle_), nullptr, nullptr, &written);
}

bool JQO_DiskFile::RoomAhead(Integer bytes, Integer reserve)
{
    // The system is asked again only when what the last answer allowed is
    // used up; a quarter of the room above the reserve is allowed at a
    // time (other files of the volume may grow too), at most 16 MiB.
    if (roomCredit_ >= bytes) {
        roomCredit_ -= bytes;
        return true;
    }
    roomCredit_ = 0;
    const String dir = ExtractFilePath(fileName_);
    ULARGE_INTEGER free;
    if (!GetDiskFreeSpaceExA(dir.empty() ? nullptr : dir.c_str(), &free, nullptr, nullptr))
        return false;
    const Int64 above = static_cast<Int64>(free.QuadPart) - reserve - bytes;
    if (above < 0)
        return false;
    roomCredit_ = std::min<Int64>(above / 4, 16 << 20);
    return true;
}

void JQO_DiskFile::WritePendingOver(Int64 offset, Int64 length)
{
    if (pendingLength_ > 0 && offset < static_cast<Int64>(pendingOffset_) + pendingLength_ &&
        pendingOffset_ < offset + length)
        WritePending();
}

bool JQO_DiskFile::CollectWrite(Integer offset, const void* buffer, Integer length)
{
    if (behindSize_ <= 0 || sharedMode_ || !readWrite_ || length <= 0 || offset < 0 || length > behindSize_ / 2)
        return false;
    const Int64 end = static_cast<Int64>(pendingOffset_) + pendingLength_;
    const bool continues = pendingLength_ > 0 && offset >= pendingOffset_ && offset <= end &&
                           static_cast<Int64>(offset) + length - pendingOffset_ <= behindSize_;
    if (!continues) {
        WritePending();
        // Collected bytes are acknowledged before they are written: collect
        // only while the disk has room for several batches, so that a
        // filling disk fails the write that found no room.
        if (!RoomAhead(behindSize_, 3 * behindSize_))
            return false;
        pendingOffset_ = offset;
    }
    pending_.resize(static_cast<std::size_t>(behindSize_));
    const Integer at = offset - pendingOffset_;
    std::memcpy(pending_.data() + at, buffer, static_cast<std::size_t>(length));
    pendingLength_ = std::max(pendingLength_, at + length);
    return true;
}

void JQO_DiskFile::WriteDirect(Integer offset, const void* buffer, Integer length)
{
    DWORD put = 0;
    if (!SeekTo(offset) || !WriteFile(AsHandle(handle_), buffer, static_cast<DWORD>(length), &put, nullptr)) {
        const DWORD code = GetLastError();
        filePointer_ = -1;
        RaiseSystemError(jq6_cnst::SWriteError, code);
    }
    filePointer_ = static_cast<Int64>(offset) + put;
    // A short write is a full disk, not a smaller count.
    if (put != static_cast<DWORD>(length))
        RaiseSystemError(jq6_cnst::SWriteError, ERROR_DISK_FULL);
}

void JQO_DiskFile::RaiseSystemError(const char* message, Cardinal code) const
{
    throw EPelmiraError(Format(message, fileName_) + ": " + SysErrorMessage(code));
}

void JQO_DiskFile::WriteAt(Integer offset, const void* buffer, Integer length)
{
    written_ = false;
    if (BlockCaching() && readWrite_ && length > 0 && offset >= 0) {
        if (sharedMode_) {
            WriteAround(offset, buffer, length); // write-through: others read the file once the lock goes
        } else if (length <= BlockCache() / 8) {
            WriteCached(offset, buffer, length);
        } else {
            WriteBlocks();
            WriteAround(offset, buffer, length);
        }
        lastCount_ = length;
        position_ = offset + length;
        written_ = true;
        return;
    }
    if (aheadLength_ > 0 && length > 0) {
        // Keep the read-ahead equal to the file where the write overlaps it.
        const Int64 from = std::max<Int64>(offset, aheadOffset_);
        const Int64 to = std::min<Int64>(static_cast<Int64>(offset) + length, static_cast<Int64>(aheadOffset_) + aheadLength_);
        if (from < to)
            std::memcpy(ahead_.data() + (from - aheadOffset_), static_cast<const char*>(buffer) + (from - offset),
                        static_cast<std::size_t>(to - from));
    }
    if (length > 0 && !CollectWrite(offset, buffer, length)) {
        WritePending();
        WriteDirect(offset, buffer, length);
    }
    lastCount_ = length > 0 ? length : 0;
    position_ = offset + (length > 0 ? length : 0);
    written_ = true;
}

bool JQO_DiskFile::Rename(const String& newName)
{
    Close(); // writes what waits
    const String target = ExpandName(newName);
    if (!MoveFileA(fileName_.c_str(), target.c_str()))
        RaiseError(jq6_cnst::SRenameError);
    fileName_ = target;
    Open();
    return true;
}

void JQO_DiskFile::Open()
{
    DropReadAhead();
    if (!fileFound_)
        RaiseError(jq6_cnst::SFileNotFound);
    if (!closed_)
        return;
    const DWORD access = GENERIC_READ | (readWrite_ ? GENERIC_WRITE : 0);
    const DWORD share = sharedMode_ ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE h = CreateFileA(fileName_.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseError(jq6_cnst::SAccessDenied);
    handle_ = reinterpret_cast<NativeUInt>(h);
    filePointer_ = 0;
    position_ = 0;
    InitializeDiskUnit();
    gOpenFiles->Add(this);
    closed_ = false;
    DropBlocks();
    held_ = false;
    if (blockLimit_ > 0)
        cacheEnd_ = diskEnd_ = SystemSize();
}

void JQO_DiskFile::CreateNew()
{
    DropReadAhead();
    HANDLE h = CreateFileA(fileName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseError(jq6_cnst::SCreateError);
    CloseHandle(h);
    fileFound_ = true;
    Open();
}

void JQO_DiskFile::StatusReport(Integer, Integer, Integer)
{
}

void JQO_DiskFile::Truncate(Integer size)
{
    if (!readWrite_ || !HasFullAccess())
        throw EPelmiraError(Format(jq6_cnst::SFullAccessRequired, "Truncate", fileName_));
    WritePending();
    DropReadAhead();
    DropBlocks();
    // Truncating moves the pointer to the new end.
    filePointer_ = -1;
    if (TruncateHandle(handle_, size) != 0)
        RaiseError(jq6_cnst::STruncateError);
    filePointer_ = size;
    cacheEnd_ = diskEnd_ = size;
}

// --- Block cache -------------------------------------------------------------------------

void JQO_DiskFile::SetBlockCache(Integer bytes)
{
    WritePending();
    DropReadAhead();
    DropBlocks();
    // Two blocks at least: making room keeps half of them.
    blockLimit_ = bytes <= 0 ? 0 : std::max<Integer>(2, std::min<Integer>(bytes, 0x10000000) / CacheBlockSize);
    if (blockLimit_ > 0 && !closed_)
        cacheEnd_ = diskEnd_ = SystemSize();
}

void JQO_DiskFile::HoldContents(bool held)
{
    if (!sharedMode_ || held == held_)
        return;
    // Blocks read before the lock may be stale, and those read under it
    // are once it goes: either way they are dropped.
    DropBlocks();
    held_ = false;
    if (held && blockLimit_ > 0 && !closed_) {
        cacheEnd_ = diskEnd_ = SystemSize();
        held_ = true;
    }
}

void JQO_DiskFile::DropBlocks()
{
    lastBlock_ = nullptr;
    blocks_.clear();
    spareBlocks_.clear();
    runBytes_.reset();
    runCapacity_ = 0;
}

JQO_DiskFile::CacheBlock& JQO_DiskFile::CachedBlock(Integer index, bool fill)
{
    // Records in a row meet the same block again: no lookup then.
    if (lastBlock_ && lastIndex_ == index) {
        CountLookup(false);
        lastBlock_->Used = ++blockClock_;
        return *lastBlock_;
    }
    auto it = blocks_.find(index);
    CountLookup(it == blocks_.end());
    if (it == blocks_.end()) {
        if (static_cast<Integer>(blocks_.size()) >= blockLimit_)
            TrimBlocks();
        CacheBlock block;
        if (spareBlocks_.empty()) {
            block.Bytes.reset(new char[CacheBlockSize]);
        } else {
            block.Bytes = std::move(spareBlocks_.back());
            spareBlocks_.pop_back();
        }
        if (!fill) {
            // Past the end on disk there is nothing to read: the file reads
            // zeros where a later write leaves a gap. Bytes past the file's
            // end are left as they are until the file grows over them
            // (ZeroCachedGap): an appended record would overwrite the
            // zeros of a whole block one record at a time.
            const Int64 start = static_cast<Int64>(index) * CacheBlockSize;
            Integer got = 0;
            if (start < diskEnd_)
                got = ReadDirect(static_cast<Integer>(start), block.Bytes.get(), CacheBlockSize);
            const auto inFile = static_cast<Integer>(std::clamp<Int64>(cacheEnd_ - start, 0, CacheBlockSize));
            if (got < inFile)
                std::memset(block.Bytes.get() + got, 0, static_cast<std::size_t>(inFile - got));
        }
        it = blocks_.emplace(index, std::move(block)).first;
    }
    it->second.Used = ++blockClock_;
    lastIndex_ = index;
    lastBlock_ = &it->second;
    return it->second;
}

void JQO_DiskFile::CountLookup(bool missed)
{
    ++lookups_;
    misses_ += missed ? 1 : 0;
    if (lookups_ < 1024)
        return;
    // Most lookups missed: the work wanders over more than the cache
    // holds, and a block read for each request only costs.
    bypass_ = misses_ * 4 > lookups_ * 3;
    lookups_ = misses_ = 0;
}

bool JQO_DiskFile::AnyBlockHeld(Int64 from, Int64 to) const
{
    for (Int64 index = from / CacheBlockSize; index * CacheBlockSize < to; ++index)
        if (blocks_.count(static_cast<Integer>(index)) > 0)
            return true;
    return false;
}

bool JQO_DiskFile::Bypassing(Int64 from, Int64 to)
{
    if (!bypass_ || AnyBlockHeld(from, to))
        return false;
    CountLookup(true);
    // One miss in sixteen is still cached, so that work coming back to
    // fewer places is seen again.
    return ++bypassed_ % 16 != 0;
}

Integer JQO_DiskFile::ReadCached(Integer offset, void* buffer, Integer length)
{
    const Int64 end = std::min<Int64>(static_cast<Int64>(offset) + length, cacheEnd_);
    char* out = static_cast<char*>(buffer);
    Integer got = 0;
    // A request over several blocks that none holds is one read of the
    // file, not one a block (a scan reading ahead asks so).
    const bool several = end - offset > CacheBlockSize && !AnyBlockHeld(offset, end);
    if (end > offset && (several || Bypassing(offset, end))) {
        // No block holds these bytes, so the file does (zeros in a gap).
        const auto n = static_cast<Integer>(end - offset);
        got = ReadDirect(offset, buffer, n);
        if (got < n)
            std::memset(out + got, 0, static_cast<std::size_t>(n - got));
        return n;
    }
    for (Int64 at = offset; at < end;) {
        const auto index = static_cast<Integer>(at / CacheBlockSize);
        const auto within = static_cast<Integer>(at % CacheBlockSize);
        const auto n = static_cast<Integer>(std::min<Int64>(CacheBlockSize - within, end - at));
        std::memcpy(out + got, CachedBlock(index, false).Bytes.get() + within, static_cast<std::size_t>(n));
        got += n;
        at += n;
    }
    return got;
}

void JQO_DiskFile::WriteCached(Integer offset, const void* buffer, Integer length)
{
    const Int64 end = static_cast<Int64>(offset) + length;
    // Bytes past the end on disk wait in memory only while the disk has
    // room for them, the whole cache and a reserve: otherwise what waits
    // goes first (so that the file has no gap) and this write goes through.
    const Int64 growth = end - std::max(cacheEnd_, diskEnd_);
    if (growth > 0 && !RoomAhead(static_cast<Integer>(growth), BlockCache() + (1 << 20))) {
        WriteBlocks();
        WriteAround(offset, buffer, length);
        return;
    }
    if (end <= diskEnd_ && Bypassing(offset, end)) {
        WriteDirect(offset, buffer, length); // no block holds these bytes
        return;
    }
    ZeroCachedGap(offset);
    // The new end first: blocks written while this write makes room must
    // go out whole.
    cacheEnd_ = std::max(cacheEnd_, end);
    const char* in = static_cast<const char*>(buffer);
    for (Int64 at = offset; at < end;) {
        const auto index = static_cast<Integer>(at / CacheBlockSize);
        const auto within = static_cast<Integer>(at % CacheBlockSize);
        const auto n = static_cast<Integer>(std::min<Int64>(CacheBlockSize - within, end - at));
        CacheBlock& block = CachedBlock(index, n == CacheBlockSize);
        CopyBytes(block.Bytes.get() + within, in + (at - offset), static_cast<std::size_t>(n));
        block.Dirty = true;
        at += n;
    }
    if (cacheEnd_ - diskEnd_ > UnwrittenGrowthLimit)
        WriteBlocks();
}

void JQO_DiskFile::ZeroCachedGap(Int64 offset)
{
    if (offset <= cacheEnd_)
        return;
    for (auto& [index, block] : blocks_) {
        const Int64 start = static_cast<Int64>(index) * CacheBlockSize;
        const Int64 from = std::max(start, cacheEnd_);
        const Int64 to = std::min<Int64>(start + CacheBlockSize, offset);
        if (from < to)
            std::memset(block.Bytes.get() + (from - start), 0, static_cast<std::size_t>(to - from));
    }
}

void JQO_DiskFile::WriteAround(Integer offset, const void* buffer, Integer length)
{
    const Int64 end = static_cast<Int64>(offset) + length;
    try {
        WriteDirect(offset, buffer, length);
    } catch (const Exception&) {
        // Nothing waits (the caller wrote it first); a short write may
        // have left part of the bytes: the cache starts again from the file.
        DropBlocks();
        try {
            cacheEnd_ = diskEnd_ = SystemSize();
        } catch (const Exception&) {
        }
        throw;
    }
    ZeroCachedGap(offset);
    diskEnd_ = std::max(diskEnd_, end);
    cacheEnd_ = std::max(cacheEnd_, end);
    const char* in = static_cast<const char*>(buffer);
    for (Integer index = offset / CacheBlockSize; static_cast<Int64>(index) * CacheBlockSize < end; ++index) {
        const auto it = blocks_.find(index);
        if (it == blocks_.end())
            continue;
        const Int64 start = static_cast<Int64>(index) * CacheBlockSize;
        const Int64 from = std::max<Int64>(start, offset);
        const Int64 to = std::min<Int64>(start + CacheBlockSize, end);
        std::memcpy(it->second.Bytes.get() + (from - start), in + (from - offset), static_cast<std::size_t>(to - from));
    }
}

void JQO_DiskFile::WriteBlocks()
{
    std::vector<Integer> dirty;
    for (const auto& [index, block] : blocks_)
        if (block.Dirty)
            dirty.push_back(index);
    if (dirty.empty())
        return;
    std::sort(dirty.begin(), dirty.end());
    constexpr std::size_t maxRun = 128; // blocks in one write
    // Runs of adjacent blocks, [first, last) into dirty.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i;
        while (j < dirty.size() && j - i < maxRun && dirty[j] == dirty[i] + static_cast<Integer>(j - i))
            ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    // The head of the file describes what follows it (a table's record
    // count): its bytes go last, once everything else is written, so that
    // a process killed between two writes never leaves a head counting
    // bytes not yet there. After a failed write they are not written at
    // all (the descendant hears of the failure and writes its head again
    // with what reached the file); the rest of the head's block is, since
    // records rewritten there were acknowledged. A head longer than the
    // file on disk (a file being made) goes in order.
    const Integer head = dirty.front() == 0 && HeadLength() <= diskEnd_ ? HeadLength() : 0;
    std::exception_ptr failure;
    for (const auto& [i, j] : runs) {
        const Int64 start = static_cast<Int64>(dirty[i]) * CacheBlockSize + (i == 0 ? head : 0);
        const Int64 end = std::min<Int64>(static_cast<Int64>(dirty[j - 1] + 1) * CacheBlockSize, cacheEnd_);
        // After a failure only bytes inside the file on disk are written:
        // a later run past its end would leave a gap of zeros before it.
        if (end <= start || (failure && end > diskEnd_))
            continue;
        const Int64 first = static_cast<Int64>(dirty[i]) * CacheBlockSize;
        // The run is laid out in a buffer kept from one write to the next:
        // a new one for every 64 KiB appended cost its allocation and its
        // zeros, which the blocks overwrite at once.
        const auto runLength = static_cast<std::size_t>(end - first);
        if (runCapacity_ < runLength) {
            runBytes_.reset(new char[runLength]);
            runCapacity_ = runLength;
        }
        char* const run = runBytes_.get();
        for (std::size_t k = i; k < j; ++k) {
            const Int64 at = static_cast<Int64>(k - i) * CacheBlockSize;
            std::memcpy(run + at, blocks_[dirty[k]].Bytes.get(),
                        static_cast<std::size_t>(std::min<Int64>(CacheBlockSize, end - first - at)));
        }
        try {
            WriteDirect(static_cast<Integer>(start), run + (start - first), static_cast<Integer>(end - start));
            diskEnd_ = std::max(diskEnd_, end);
        } catch (const Exception&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (head > 0 && !failure) {
        try {
            WriteDirect(0, blocks_[0].Bytes.get(), head);
        } catch (const Exception&) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        for (const Integer index : dirty)
            blocks_[index].Dirty = false;
        return;
    }
    // What did not reach the file is gone from the cache as well, so that
    // no read answers bytes the file does not hold; the error goes on.
    DropBlocks();
    try {
        cacheEnd_ = diskEnd_ = SystemSize();
    } catch (const Exception&) {
        cacheEnd_ = diskEnd_;
    }
    PendingWriteFailed();
    std::rethrow_exception(failure);
}

void JQO_DiskFile::TrimBlocks()
{
    WriteBlocks();
    // Keep the more recently used half.
    std::vector<Cardinal> ages;
    ages.reserve(blocks_.size());
    for (const auto& [index, block] : blocks_)
        ages.push_back(block.Used);
    if (ages.empty())
        return;
    std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2), ages.end());
    const Cardinal median = ages[ages.size() / 2];
    // Their buffers serve the blocks read next: a run allocates nothing.
    lastBlock_ = nullptr;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->second.Used < median) {
            spareBlocks_.push_back(std::move(it->second.Bytes));
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
}

bool JQO_DiskFile::Unlock()
{
    if (lockCount_ <= 0)
        return true;
    if (sharedMode_ && lockCount_ == 1 && !UnlockBytes(handle_, lockOffset_, lockLength_))
        RaiseError(jq6_cnst::SUnlockError);
    --lockCount_;
    return true;
}

// --- JQobjFileColl -----------------------------------------------------------

JQobjFileColl::~JQobjFileColl()
{
    // While this class's ReleaseItem is still the one called.
    ClearItems();
}

void JQobjFileColl::Remove(JQO_DiskFile* file)
{
    RemoveItem(file); // the entry goes; ReleaseItem keeps the file alive
}

void JQobjFileColl::ReleaseItem(TObject*)
{
}
