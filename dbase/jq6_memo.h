#pragma once
// Memo files: the texts of the memo, binary and general fields of a table.
// A field holds the number of the memo's first block; a memo occupies
// consecutive blocks and block 0 holds the file header.
//
// dBase III ".dbt" (JQobjMemo), block size always 512:
//   header 0   4  next free block, little-endian
//   header 8   9  table name, at most 8 characters, zero-padded
//   memo          the text, then 0x1A 0x1A (enciphered: 4-byte length first)
//
// dBase IV ".dbt" (JQobjMemo4), with a list of free runs:
//   header 0   4  first free run; the list ends at the first block past the file
//   header 4   4  written as 0 when a memo is freed
//   header 8   9  table name
//   header 20  4  block size
//   memo 0     2  0xFF 0xFF
//   memo 2     2  8, the block header length
//   memo 4     4  length including the block header
//   free run 0 4  next free run
//   free run 4 4  length of this run in blocks
//
// FoxPro ".fpt" (JQobjFXMemo20), big-endian:
//   header 0   4  next free block
//   header 6   2  block size
//   memo 0     4  block type: 1 text, 0 picture
//   memo 4     4  length without the block header
//
// Every block number and length read from the file is checked against the
// file size, so a damaged memo file raises "Memo record is bad in %s"; the
// message ends with the offset of the damaged field when it lies in this
// file (a block number out of range comes from the table: no offset).
#include "dbase/jq6_dbf.h"

class JQobjMemo : public JQO_DiskFile {
public:
    JQobjMemo(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite, const String& password,
              const String& tableFileName);

    // The memo file name of a table: its extension replaced by ".fpt" or ".dbt".
    static String MemoFileName(const String& tableFileName, Byte version);

    static constexpr int FileHeaderLength = 512;

    // Makes room for a memo of length bytes (the current memo described by
    // CurrentBlock and BlockCount); answers its first block.
    virtual Integer AllocateMemo(Integer length);
    // Gives the memo at block back to a file with a free list, under the
    // write lock with the header read again, as a write does: a header kept
    // from before another writer's memo would link that memo into the free
    // list. The other formats never take blocks back: nothing is written,
    // and their lock is not waited for.
    void FreeMemo(Integer block);
    // Writes whatever follows the text in its blocks; answers the bytes written.
    virtual Integer WriteEndMarks(Byte* behindText);
    // Blocks a memo of length text bytes occupies (enciphered: stored with
    // the password's layout).
    virtual Integer BlocksFor(Integer length, bool enciphered) const;
    virtual void SetLockProtocol(TjqLokProtocol protocol);
    bool Rename(const String& newTableName) override;

    // Bytes the memo at block occupies with its block header, as that
    // header says (checked); 0 for block 0 and for dBase III, whose memos
    // carry no header: their length is found by scanning.
    virtual Integer MemoSize(Integer block);
    // Text length of the memo at block, 0 for block 0 (a plain dBase III
    // memo is read up to 65519 bytes).
    Integer MemoLengthAt(Integer block);
    // The same as stored, which a copy keeps whole: a plain dBase III memo
    // runs to its end mark however long.
    virtual Integer StoredLengthAt(Integer block);
    // Reads up to length bytes of the memo at block; answers the count read.
    Integer ReadMemo(void* buffer, Integer block, Integer length);
    String ReadMemoText(Integer block);
    // The whole text as stored (see StoredLengthAt), for a rewrite that must
    // keep all of it.
    String ReadStoredText(Integer block);
    // Stores the text in place of the memo at block (0 for none); answers
    // the memo's first block (0 when nothing was stored).
    Integer WriteMemo(const void* text, Integer block, Integer length);
    // Copies the memo at block, as it is stored (block header and bytes),
    // to new blocks; answers the first of them (0 for block 0).
    Integer CopyMemo(Integer block);
    // Leaves an empty memo file: header kept, next free block right behind
    // it, the file cut to the header.
    void Empty();

    JQO_dBaseDBF* Table;
    Byte Version;
    Integer CurrentBlock = 0;
    Integer BlockCount = 0;
    Integer BlockSize = 512;
    Byte HeaderImage[32] = {};
    TjqLokProtocol LockProtocol = lpDefault;
    Cardinal LockBase = 0;
    Cardinal LockTop = 0;
    Cardinal LockSpan = 0;
    Integer BlockHeaderLength = 0;
    bool EncipherFlag = false;
    String ReadPassword;
    String WritePassword;

protected:
    // Whether freed blocks go to a free list (dBase IV only).
    virtual bool TakesBlocksBack() const { return false; }
    // Frees the memo's blocks; the caller holds the write lock and a fresh header.
    virtual void FreeBlocks(Integer block);
    // Bytes in front of the memo's text inside its first block.
    Integer TextOffset(bool enciphered) const;
    virtual void WriteBlockHeader(Byte* block, Integer length) const;
    virtual Integer NextFreeBlock() const;
    virtual void SetNextFreeBlock(Integer block);
    // Blocks that hold bytes; a memo that would reach past the 32-bit
    // offsets is refused as a write error before anything is taken.
    Integer BlockCountOf(Int64 bytes) const;
    // Blocks the file header takes; no memo may start before it.
    Integer HeaderBlocks() const { return (FileHeaderLength + BlockSize - 1) / BlockSize; }
    void ReadHeader();
    void WriteHeader();
    // The byte offset of a block, checked to lie inside the file (with room
    // for need bytes) and inside the 32-bit offsets the files use.
    Integer CheckedBlockOffset(Integer block, Int64 need);
    [[noreturn]] void RaiseBadMemo() const;
    // The same, naming the file offset of the damaged header field.
    [[noreturn]] void RaiseBadMemoAt(Int64 offset) const;
    // Length of the text at block up to its end mark or the file's end,
    // scanned no further than limit bytes (and perhaps a chunk beyond).
    Integer ScannedLength(Integer block, Integer limit);
    // Blocks past the used ones are taken: answers the first of them. The
    // header names them used only when CommitAppendedBlocks writes it, once
    // the blocks are in the file: a write that finds no room leaves the
    // header as it was.
    Integer AppendBlocks(Integer blocks);
    void CommitAppendedBlocks();
    // Writes a memo's blocks at first, then names them used (see
    // CommitAppendedBlocks); a memo reaching past the 32-bit offsets raises.
    void PlaceBlocks(Integer first, const std::vector<Byte>& blocks);

private:
    // Reads count bytes of the text at block, deciphered.
    Integer ReadText(void* buffer, Integer block, Integer count);
    // The next free block AppendBlocks leaves for CommitAppendedBlocks, 0 for none.
    Integer appendedEnd_ = 0;
    void LockForWrite();
    // Runs work under the memo file's write lock when the file is shared,
    // with the header read again (another writer may have moved the next
    // free block).
    template <class F>
    Integer UnderWriteLock(F&& work);
};

class JQobjMemo4 : public JQobjMemo {
public:
    JQobjMemo4(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite, const String& password,
               const String& tableFileName);

    Integer AllocateMemo(Integer length) override;
    Integer WriteEndMarks(Byte*) override { return 0; }
    Integer BlocksFor(Integer length, bool enciphered) const override;
    Integer MemoSize(Integer block) override;
    Integer StoredLengthAt(Integer block) override { return MemoLengthAt(block); }

protected:
    bool TakesBlocksBack() const override { return true; }
    void FreeBlocks(Integer block) override;
    void WriteBlockHeader(Byte* block, Integer length) const override;

private:
    // Points the link at block (0: the header's head) to value.
    void SetLink(Integer block, Integer value);
};

class JQobjFXMemo20 : public JQobjMemo {
public:
    JQobjFXMemo20(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite, const String& password,
                  const String& tableFileName);

    Integer WriteEndMarks(Byte*) override { return 0; }
    Integer BlocksFor(Integer length, bool enciphered) const override;
    Integer MemoSize(Integer block) override;
    Integer StoredLengthAt(Integer block) override { return MemoLengthAt(block); }
    bool Rename(const String& newTableName) override;

protected:
    void WriteBlockHeader(Byte* block, Integer length) const override;
    Integer NextFreeBlock() const override;
    void SetNextFreeBlock(Integer block) override;
};
