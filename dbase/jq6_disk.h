#pragma once
// The dBase engine's file object and the registry of open files.
//
// JQO_DiskFile opens a file exclusively or shared, reads and writes blocks at
// absolute offsets and holds at most one byte-range lock with a nesting
// count. Only a shared file places locks in the operating system; an
// exclusive one just counts. Every open file is listed in the registry, so
// that at program end any lock still held is released and every handle
// closed: a file left open by a failed operation never stays locked for
// other users.
#include <memory>
#include <unordered_map>
#include <vector>
#include "classlib/core/Types.h"
#include "dbase/jq6_tool.h"

class JQO_DiskFile : public TObject {
public:
    // Stores the expanded name and modes; does not open the file.
    JQO_DiskFile(const String& fileName, bool readWrite, bool shared);
    ~JQO_DiskFile() override;

    // The whole-file lock range.
    static constexpr Cardinal WholeFileLength = 0x7FFFFFFF;

    // State (read by descendants and callers; changed only through the operations).
    NativeUInt Handle() const { return handle_; }
    bool FileFound() const { return fileFound_; }
    const String& FileName() const { return fileName_; }
    Integer Position() const { return position_; }
    bool SharedMode() const { return sharedMode_; }
    bool ReadWrite() const { return readWrite_; }
    Integer LastCount() const { return lastCount_; }
    Integer LockCount() const { return lockCount_; }
    UInt64 LockOffset() const { return lockOffset_; }
    UInt64 LockLength() const { return lockLength_; }
    bool Written() const { return written_; }
    bool Closed() const { return closed_; }

    virtual bool Close();
    virtual Integer FileSize();
    virtual void Flush();
    virtual bool LockWholeFile();
    // Offsets and lengths are 32-bit values taken as unsigned.
    virtual bool LockRange(Cardinal offset, Cardinal length);
    // Reads up to length bytes at offset; a short read is no error (compare
    // LastCount). Position becomes offset + length.
    virtual Integer ReadAt(Integer offset, void* buffer, Integer length);
    virtual bool Rename(const String& newName);
    virtual void Open();
    // Creates (or replaces) the file and opens it.
    virtual void CreateNew();
    // Progress hook: empty here, the data-set side passes it on.
    virtual void StatusReport(Integer stat1, Integer stat2, Integer stat3);
    virtual void Truncate(Integer size);
    virtual bool Unlock();
    virtual void WriteAt(Integer offset, const void* buffer, Integer length);

    // Not shared, or shared with the whole-file lock held.
    bool HasFullAccess() const;
    // One more nesting level without a system call (the table file uses it
    // for locks asked while its whole-file lock is held).
    void AddLockNesting() { ++lockCount_; }
    // LockRange tried up to LockWaitMs / LockRetryMs times with a pause of
    // LockRetryMs after each refusal; raises "Can not Lock file %s" when every
    // attempt is refused. The memo and index locks wait this way.
    void LockRangeWaiting(Cardinal offset, Cardinal length);

    // Expands a name to an absolute path unless it holds "\\" or a colon past
    // the second character.
    static String ExpandName(const String& name);

    // Read-ahead, off until a caller switches it on (a record scan in file
    // order does; index pages keep a cache of their own instead). Reads of a
    // file opened exclusively are then served from a window of `size` bytes
    // (rounded up to whole 512-byte blocks) that starts at a multiple of its
    // size: a walk in either direction costs one system read per window.
    // Requests longer than half a window, or crossing a window's end, are
    // read directly. Writes update the bytes of the window they overlap;
    // truncation and closing drop it. A shared file always reads directly,
    // since others may change it. 0 switches it off.
    void SetReadAhead(Integer size);
    Integer ReadAhead() const { return aheadSize_; }

    // Write-behind, off until a caller switches it on: writes to a file
    // opened exclusively that continue the pending bytes, or overwrite their
    // tail, are collected up to `size` bytes and reach the system in one
    // write. Every other operation (a read of those bytes, another write,
    // size, flush, truncate, rename, close) writes them first, so a failing
    // write is reported there. A batch starts only while the disk has room
    // for four of them; otherwise writes go through at once, so a filling
    // disk fails the write that found no room. 0 switches it off after
    // writing what waits. A size past UnwrittenGrowthLimit is taken as that
    // bound (see there).
    void SetWriteBehind(Integer size);
    Integer WriteBehind() const { return behindSize_; }
    // Writes the collected bytes now.
    void WritePending();
    // Hands the bytes to the system now, whatever waits in the caches
    // (which take them too); for marks that must be on disk before
    // anything that follows them.
    void WriteThrough(Integer offset, const void* buffer, Integer length);
    // The file's last-write time (100 ns units), and moving it up to a
    // time taken from another file (never from this program's clock: the
    // volume's may differ, as a file server's does): an index file that
    // is up to date with its table is never older than the table.
    Int64 LastWriteTime();
    void DateNotBefore(Int64 time);

    // Whether the file's volume has room for bytes more with reserve to
    // spare. Answers from what the last look at the volume allowed while
    // that lasts: callers that keep bytes in memory ask before taking on
    // more, and write through once it says no.
    bool RoomAhead(Integer bytes, Integer reserve);

    // System read calls made so far (for callers tuning their caches).
    Integer SystemReads() const { return systemReads_; }
    // Bytes those calls asked for.
    Int64 SystemReadBytes() const { return systemReadBytes_; }
    // Moves of the system's file pointer made so far: a read passes its
    // offset with the call, a write where the last call ended needs none.
    Integer SystemSeeks() const { return systemSeeks_; }

    // Block cache, off until a caller switches it on (a table opened
    // exclusively does): reads and writes of a file opened exclusively are
    // served from 4 KiB blocks, up to `bytes` of them, so that records read
    // again, or written near ones read before, cost no system call. Written
    // blocks reach the file later (write-back): when the cache makes room,
    // and at flush, size, truncate, rename and close, neighbouring blocks
    // in one write. Bytes past the end of the file on disk are kept only
    // while the disk has room for the whole cache and more (see
    // RoomAhead); otherwise the write that extends the file goes through at
    // once, so a filling disk fails the write that found no room. A write
    // that fails later is reported by the call that made it and by Close,
    // and the descendant hears of it as of failed collected writes. A
    // shared file caches only while held (see HoldContents): others may
    // change it. Requests of more than
    // an eighth of the cache go to the file directly. 0 switches it off
    // after writing what waits. Read-ahead and write-behind stand aside
    // while it is on.
    static constexpr Integer CacheBlockSize = 4096;
    // Bytes past the end of the file on disk (appended records) that the
    // block cache holds at most: once more wait, the cache is written. A
    // process killed at any moment loses no more than the bytes appended
    // last, within this bound; everything before them was handed to the
    // system, which keeps it whatever becomes of the process.
    static constexpr Integer DefaultUnwrittenGrowthLimit = 64 * 1024;
    // The bound in force for every file of the process; only a measurement
    // of what it costs sets another (cdx_bench runs without it beside).
    static inline Integer UnwrittenGrowthLimit = DefaultUnwrittenGrowthLimit;
    void SetBlockCache(Integer bytes);
    Integer BlockCache() const { return blockLimit_ * CacheBlockSize; }

    // A shared file uses its block cache only while its owner holds a lock
    // that keeps every other user from writing it (a table's lock): true
    // once the lock is placed, false before it is let go. Reads are then
    // served from blocks read under the lock; writes go through at once and
    // update the blocks, so that a failing write fails its call and the
    // file holds everything when the lock goes. Letting go drops the
    // blocks. No effect on a file opened exclusively.
    void HoldContents(bool held);
    bool ContentsHeld() const { return held_; }

protected:
    [[noreturn]] void RaiseError(const char* message) const;
    // The same, followed by the file offset where the damage was found
    // (SAtFileOffset): the message's own text stays in front.
    [[noreturn]] void RaiseErrorAt(const char* message, Int64 offset) const;
    // The message with the file's name, then ": " and the system's text for
    // code: the user learns why the write failed (a full disk, a lost share),
    // which the message alone does not say.
    [[noreturn]] void RaiseSystemError(const char* message, Cardinal code) const;
    // Called when collected bytes could not be written (before the error
    // goes on to the caller): a descendant brings what it keeps in memory
    // back in line with what reached the file.
    virtual void PendingWriteFailed() {}
    // Bytes at the start of the file that describe the rest (a table's
    // header with its record count): the block cache writes them after
    // everything else, and not after a failed write (see WriteBlocks).
    virtual Integer HeadLength() const { return 0; }
    // At program end the registry calls this on every open file before it
    // closes the handles (errors are ignored there): collected writes go to
    // the file; descendants save what they keep in memory (a table's header).
    virtual void SaveBeforeExit();

private:
    friend void ReleaseOpenFiles();
    void CloseHandleOnly();
    Integer ReadDirect(Integer offset, void* buffer, Integer length);
    // Sets the system's file pointer unless it stands there already.
    bool SeekTo(Integer offset);
    void WriteDirect(Integer offset, const void* buffer, Integer length);
    void DropReadAhead() { aheadLength_ = 0; }
    // Writes the pending bytes first when [offset, offset + length) meets them.
    void WritePendingOver(Int64 offset, Int64 length);
    bool CollectWrite(Integer offset, const void* buffer, Integer length);

    struct CacheBlock {
        std::unique_ptr<char[]> Bytes;
        Cardinal Used = 0;
        bool Dirty = false;
    };
    bool BlockCaching() const { return blockLimit_ > 0 && (!sharedMode_ || held_); }
    // The block of index, read from the file first unless fill says it is
    // about to be overwritten whole. Its bytes past the file's end
    // (cacheEnd_) are left as they come.
    CacheBlock& CachedBlock(Integer index, bool fill);
    // Zeros in the blocks held between the file's end and offset, where a
    // write at offset leaves a gap.
    void ZeroCachedGap(Int64 offset);
    Integer ReadCached(Integer offset, void* buffer, Integer length);
    // Counts block lookups; a window of mostly misses turns bypassing on.
    void CountLookup(bool missed);
    bool AnyBlockHeld(Int64 from, Int64 to) const;
    // Whether a request that no block holds goes to the file directly.
    bool Bypassing(Int64 from, Int64 to);
    void WriteCached(Integer offset, const void* buffer, Integer length);
    // Writes the bytes through and copies them into the blocks they meet.
    void WriteAround(Integer offset, const void* buffer, Integer length);
    // Writes every dirty block (neighbours in one write), the head's bytes
    // last. After a failure the head's bytes are not written, the blocks
    // are dropped, the descendant hears of it, and the first error goes on.
    void WriteBlocks();
    // Frees the older half of the blocks, writing the dirty ones first.
    void TrimBlocks();
    void DropBlocks();
    // The file's size on disk, asked of the system.
    Int64 SystemSize();
    std::unordered_map<Integer, CacheBlock> blocks_;
    std::vector<std::unique_ptr<char[]>> spareBlocks_;
    // WriteBlocks' buffer for a run of neighbouring blocks, kept while
    // blocks are.
    std::unique_ptr<char[]> runBytes_;
    std::size_t runCapacity_ = 0;
    CacheBlock* lastBlock_ = nullptr; // the block found last, and its index
    Integer lastIndex_ = 0;
    Integer blockLimit_ = 0;
    Cardinal blockClock_ = 0;
    // The file's size with the cached writes, and on disk (while caching).
    Int64 cacheEnd_ = 0;
    Int64 diskEnd_ = 0;
    Integer lookups_ = 0;
    Integer misses_ = 0;
    Integer bypassed_ = 0;
    bool bypass_ = false;
    bool held_ = false;

    std::vector<char> ahead_;
    Integer aheadSize_ = 0;
    Integer aheadOffset_ = 0;
    Integer aheadLength_ = 0;

    std::vector<char> pending_;
    Integer behindSize_ = 0;
    Integer pendingOffset_ = 0;
    Integer pendingLength_ = 0;

    Integer systemReads_ = 0;
    Int64 systemReadBytes_ = 0;
    Integer systemSeeks_ = 0;
    Int64 filePointer_ = -1; // where the system's pointer stands; -1 unknown
    Int64 roomCredit_ = 0;

    NativeUInt handle_ = static_cast<NativeUInt>(-1);
    bool fileFound_ = false;
    String fileName_;
    Integer position_ = 0;
    bool sharedMode_ = false;
    bool readWrite_ = false;
    Integer lastCount_ = 0;
    Integer lockCount_ = 0;
    UInt64 lockOffset_ = 0;
    UInt64 lockLength_ = 0;
    bool written_ = false;
    bool closed_ = true;
};

// The registry of open files. It lists files but never frees them.
class JQobjFileColl : public TjqCollection {
public:
    JQobjFileColl() = default;
    ~JQobjFileColl() override;

    int IndexOf(JQO_DiskFile* file) const { return TList::IndexOf(file); }
    // Removes the entry; the file object stays alive.
    void Remove(JQO_DiskFile* file);
    JQO_DiskFile* Files(int index) const { return static_cast<JQO_DiskFile*>(Items(index)); }

protected:
    void ReleaseItem(TObject* item) override;
};

// The registry (null only before start-up or after shut-down).
JQobjFileColl* OpenFiles();
// What shut-down does: releases every lock still held and closes every listed
// file (which then reads as closed), leaving the registry empty.
void ReleaseOpenFiles();
// Reads up to length bytes of an open file handle at offset in one system
// call; answers the bytes read (0 at the end), or -1 when the read failed.
Integer ReadHandleAt(void* handle, Int64 offset, void* buffer, Integer length);
