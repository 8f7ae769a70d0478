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

protected:
    [[noreturn]] void RaiseError(const char* message) const;

private:
    friend void ReleaseOpenFiles();
    void CloseHandleOnly();
    Integer ReadDirect(Integer offset, void* buffer, Integer length);
    void DropReadAhead() { aheadLength_ = 0; }

    // Read-ahead of a file no one else can change (opened exclusively):
    // reading records one by one then costs a system call per block, not
    // per record. Writes update the bytes they overlap.
    static constexpr Integer kReadAheadSize = 64 * 1024;
    std::vector<char> ahead_;
    Integer aheadOffset_ = 0;
    Integer aheadLength_ = 0;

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
