// Memo files of the three formats.
#include "dbase/jq6_memo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "classlib/core/Scoped.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_tool.h"

namespace {

inline constexpr Byte kEndMark = 0x1A;
// A plain dBase III memo is scanned for its end mark at most this far.
inline constexpr Integer kMaxScannedLength = 65519;
// Offsets are worked out in Int64 and compared with this limit before they are narrowed, because
// ReadAt and WriteAt are given Integer offsets.
inline constexpr Int64 kMaxOffset = std::numeric_limits<Integer>::max();

} // namespace

// dBase III ----------------------------------------------------------------------

String JQobjMemo::MemoFileName(const String& tableFileName, Byte version)
{
    // These two version bytes select ".fpt"; any other version gives ".dbt". Rename uses the same
    // choice, so a table's memo file keeps its extension.
    const bool fox = version == 0x30 || version == 0xF5;
    return ChangeFileExt(Trim(tableFileName), fox ? ".fpt" : ".dbt");
}

// The base constructor opens the file with the dBase III layout. The dBase IV and FoxPro
// constructors run afterwards on the open file and replace BlockSize and BlockHeaderLength with
// their own values.
JQobjMemo::JQobjMemo(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite, const String& password,
                     const String& tableFileName)
    : JQO_DiskFile(MemoFileName(tableFileName, version), readWrite, shared), Table(table), Version(version)
{
    if (!FileFound())
        RaiseError(jq6_cnst::SFileNotFound);
    Open();
    BlockSize = 512;
    CurrentBlock = 0;
    BlockHeaderLength = 0;
    // The two passwords start equal but are used apart: ReadPassword decides how a stored memo is
    // measured and deciphered, WritePassword how a new one is laid out.
    ReadPassword = password;
    WritePassword = password;
}

void JQobjMemo::RaiseBadMemo() const
{
    RaiseError(jq6_cnst::SBadMemo);
}

void JQobjMemo::RaiseBadMemoAt(Int64 offset) const
{
    RaiseErrorAt(jq6_cnst::SBadMemo, offset);
}

void JQobjMemo::ReadHeader()
{
    std::memset(HeaderImage, 0, sizeof HeaderImage);
    ReadAt(0, HeaderImage, sizeof HeaderImage); // a short file reads as zeros
}

// Writes back only the 32 bytes held in HeaderImage, so the rest of the file header stays as it is
// on disk. HeaderImage must be fresh, or an old next free block goes back into the file.
void JQobjMemo::WriteHeader()
{
    WriteAt(0, HeaderImage, sizeof HeaderImage);
}

Integer JQobjMemo::NextFreeBlock() const
{
    return static_cast<Integer>(GetLE32(HeaderImage));
}

void JQobjMemo::SetNextFreeBlock(Integer block)
{
    PutLE32(HeaderImage, static_cast<Cardinal>(block));
}

Integer JQobjMemo::TextOffset(bool enciphered) const
{
    // A format with block headers keeps the text length there, so its text starts behind the
    // header whether enciphered or not.
    if (BlockHeaderLength > 0)
        return BlockHeaderLength;
    return enciphered ? 4 : 0; // an enciphered dBase III memo keeps its length in front
}

Integer JQobjMemo::CheckedBlockOffset(Integer block, Int64 need)
{
    // The product is taken in Int64 so that a damaged block number cannot overflow. With 512-byte
    // blocks, block 3 and need 4 give offset 1536 and ask for a file of at least 1540 bytes. The
    // test against HeaderBlocks also turns away zero and negative numbers.
    const Int64 offset = static_cast<Int64>(block) * BlockSize;
    if (block < HeaderBlocks() || offset + need > FileSize() || offset + need > kMaxOffset)
        RaiseBadMemo();
    return static_cast<Integer>(offset);
}

Integer JQobjMemo::BlockCountOf(Int64 bytes) const
{
    // Rounds up to whole blocks. For a plain dBase III memo, 1022 text bytes and two end marks
    // make 1024 bytes, or 2 blocks; one more text byte makes it 3.
    const Int64 blocks = (bytes + BlockSize - 1) / BlockSize;
    if (blocks * BlockSize > kMaxOffset)
        RaiseError(jq6_cnst::SWriteError);
    return static_cast<Integer>(blocks);
}

Integer JQobjMemo::BlocksFor(Integer length, bool enciphered) const
{
    // The text, the length in front when enciphered, the two end marks.
    return BlockCountOf(static_cast<Int64>(length) + (enciphered ? 4 : 0) + 2);
}

void JQobjMemo::WriteBlockHeader(Byte* block, Integer length) const
{
    // Only an enciphered dBase III memo has something in front of its text: the length that
    // MemoLengthAt reads back. A plain one starts with the text itself.
    if (!WritePassword.empty())
        PutLE32(block, static_cast<Cardinal>(length));
}

Integer JQobjMemo::WriteEndMarks(Byte* behindText)
{
    // BlocksFor has counted these two bytes, so they fit in the memo's last block even when the
    // text fills it up to them.
    behindText[0] = kEndMark;
    behindText[1] = kEndMark;
    return 2;
}

void JQobjMemo::FreeBlocks(Integer)
{
}

Integer JQobjMemo::MemoSize(Integer)
{
    // Zero tells MemoLengthAt that there is no block header and that it must find the length
    // another way.
    return 0;
}

// Tries three sources in turn: the block header, the length in front of an enciphered text, and
// last a scan for the end mark.
Integer JQobjMemo::MemoLengthAt(Integer block)
{
    if (block <= 0)
        return 0;
    // A format with block headers answers at least 8 here, so even an empty memo returns from this
    // line with length 0 and is not scanned.
    if (const Integer size = MemoSize(block))
        return size - BlockHeaderLength;
    if (!ReadPassword.empty()) {
        const Integer offset = CheckedBlockOffset(block, 4);
        Byte length[4];
        if (ReadAt(offset, length, 4) < 4)
            RaiseError(jq6_cnst::SReadError);
        const Int64 n = GetLE32(length);
        // The length comes from the file, so it is held against the bytes left behind the 4-byte
        // field before it is used to size a buffer.
        if (n > static_cast<Int64>(FileSize()) - offset - 4)
            RaiseBadMemoAt(offset);
        return static_cast<Integer>(n);
    }
    // The scan adds whole chunks and can overshoot: 127 chunks are 65024 bytes, still below the
    // limit, and the next one makes 65536. The outer min cuts that back to 65519.
    return std::min(ScannedLength(block, kMaxScannedLength), kMaxScannedLength);
}

Integer JQobjMemo::StoredLengthAt(Integer block)
{
    // An enciphered memo has its exact length in front, so only the plain one needs the scan
    // without the 65519-byte limit.
    if (block <= 0 || !ReadPassword.empty())
        return MemoLengthAt(block);
    return ScannedLength(block, std::numeric_limits<Integer>::max());
}

Integer JQobjMemo::ScannedLength(Integer block, Integer limit)
{
    // The text runs to the first end mark; the file's end stops the scan too.
    Integer offset = CheckedBlockOffset(block, 0);
    Integer length = 0;
    Byte chunk[512];
    while (length < limit) {
        // A block that begins exactly at the file's end passes the offset check with need 0;
        // nothing is read there and the length is 0.
        const Integer got = ReadAt(offset, chunk, sizeof chunk);
        if (got <= 0)
            break;
        const Byte* mark = static_cast<const Byte*>(std::memchr(chunk, kEndMark, static_cast<std::size_t>(got)));
        if (mark) {
            length += static_cast<Integer>(mark - chunk);
            break;
        }
        length += got;
        offset += got;
        // A chunk that comes back short was cut by the file's end, so there is nothing more to
        // scan.
        if (got < static_cast<Integer>(sizeof chunk))
            break;
    }
    return length;
}

Integer JQobjMemo::ReadMemo(void* buffer, Integer block, Integer length)
{
    // With no room in the buffer nothing is written to it, not even the zero byte that block 0
    // puts there.
    if (length <= 0)
        return 0;
    if (block <= 0) {
        // Block 0 means no memo, and the buffer then reads as an empty C string. No terminator is
        // added behind a text that is read; callers go by the count returned.
        static_cast<char*>(buffer)[0] = 0;
        return 0;
    }
    return ReadText(buffer, block, std::min(length, MemoLengthAt(block)));
}

// Takes count as already limited to the memo's length by the caller and checks it only against the
// file size. The text is deciphered in place in the caller's buffer.
Integer JQobjMemo::ReadText(void* buffer, Integer block, Integer count)
{
    const bool enciphered = !ReadPassword.empty();
    const Integer offset = CheckedBlockOffset(block, TextOffset(enciphered) + static_cast<Int64>(count));
    if (ReadAt(offset + TextOffset(enciphered), buffer, count) < count)
        RaiseError(jq6_cnst::SReadError);
    if (enciphered)
        Encipher(ReadPassword, buffer, buffer, count, cdDecipher);
    // Notes the memo as the current one. WriteMemo and CopyMemo set both fields anew before they
    // allocate, so neither depends on what was read last.
    CurrentBlock = block;
    BlockCount = BlocksFor(count, enciphered);
    return count;
}

String JQobjMemo::ReadMemoText(Integer block)
{
    // The length is found here to size the string and found again inside ReadMemo, which uses it
    // to bound the read.
    const Integer length = MemoLengthAt(block);
    String text(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        text.resize(static_cast<std::size_t>(ReadMemo(text.data(), block, length)));
    return text;
}

String JQobjMemo::ReadStoredText(Integer block)
{
    if (block <= 0)
        return String();
    const Integer length = StoredLengthAt(block);
    String text(static_cast<std::size_t>(length), '\0');
    // ReadText is called directly because ReadMemo would limit the count to MemoLengthAt and cut a
    // long plain dBase III text at 65519 bytes.
    if (length > 0)
        text.resize(static_cast<std::size_t>(ReadText(text.data(), block, length)));
    return text;
}

Integer JQobjMemo::AppendBlocks(Integer blocks)
{
    // Picks the place but writes nothing. It needs a header just read under the write lock, or two
    // writers could be given the same blocks.
    Integer first = NextFreeBlock();
    // A next free block inside the header is damage.
    if (first < HeaderBlocks())
        RaiseBadMemoAt(0);
    // Past the file's end nothing is stored (a writer that put the header
    // out before its blocks and found no room leaves it there): the memo
    // goes at the end, and the file does not grow by a gap.
    const Int64 fileEnd = (static_cast<Int64>(FileSize()) + BlockSize - 1) / BlockSize;
    // A file of 1300 bytes with 512-byte blocks ends in block 2, so fileEnd is 3; a header that
    // names block 9 is brought back to 3.
    if (first > fileEnd)
        first = static_cast<Integer>(std::max<Int64>(fileEnd, HeaderBlocks()));
    if ((static_cast<Int64>(first) + blocks) * BlockSize > kMaxOffset)
        RaiseError(jq6_cnst::SWriteError);
    // Only remembered here. CommitAppendedBlocks puts it in the header after the blocks have been
    // written.
    appendedEnd_ = first + blocks;
    return first;
}

void JQobjMemo::CommitAppendedBlocks()
{
    // Nothing is pending when a memo was rewritten in place, or in dBase IV, whose AllocateMemo
    // keeps its own list. The header is then left alone.
    if (appendedEnd_ <= 0)
        return;
    SetNextFreeBlock(appendedEnd_);
    appendedEnd_ = 0;
    WriteHeader();
}

Integer JQobjMemo::AllocateMemo(Integer length)
{
    // A memo stays where it is while its blocks suffice. A plain text of 600 bytes takes 2 blocks,
    // so its replacement may grow to 1022 bytes before it has to move to the end.
    const Integer needed = BlocksFor(length, !WritePassword.empty());
    if (CurrentBlock <= 0 || BlockCount < needed)
        return AppendBlocks(needed); // abandoned blocks are not reclaimed
    return CurrentBlock;
}

void JQobjMemo::LockForWrite()
{
    // Each protocol locks its own bytes around LockTop, and programs sharing the file keep each
    // other out only if they lock the same ones. SetLockProtocol must have filled LockTop before a
    // shared write, since it starts at 0.
    switch (LockProtocol) {
    case lpDB4Lock:
        LockRangeWaiting(LockTop - 1, 2);
        break;
    case lpClipLock:
        LockRangeWaiting(LockTop, 1);
        break;
    case lpDefault:
    case lpFoxLock:
    default:
        LockRangeWaiting(LockTop - 1, 1);
        break;
    }
}

template <class F>
Integer JQobjMemo::UnderWriteLock(F&& work)
{
    // A file that is not shared needs no lock, but the header is still read again below.
    const bool locked = SharedMode();
    if (locked)
        LockForWrite();
    // Runs on every way out, so an error raised inside work does not leave the file locked.
    TScopeExit unlock([&] {
        if (locked)
            Unlock();
    });
    ReadHeader(); // another writer may have moved the next free block
    // Drops what an earlier write left behind if it failed between AppendBlocks and the commit;
    // otherwise a later commit could name blocks that were never written.
    appendedEnd_ = 0;
    return work();
}

// The block returned may differ from the one passed in, and the caller must put it in the table's
// field. An empty text over an existing memo is stored as an empty memo and keeps a block; only an
// empty text with no old memo answers 0.
Integer JQobjMemo::WriteMemo(const void* text, Integer block, Integer length)
{
    if (length <= 0 && block <= 0)
        return 0;
    length = std::max<Integer>(length, 0);
    // A text too long for the file is refused before the old memo is touched.
    const bool enciphered = !WritePassword.empty();
    const Integer blocks = BlocksFor(length, enciphered);
    return UnderWriteLock([&] {
        CurrentBlock = std::max<Integer>(block, 0);
        // The old memo is measured with the layout of ReadPassword and the new one with that of
        // WritePassword, so a text can go from plain to enciphered. The count tells AllocateMemo
        // whether the new text fits in the old place.
        BlockCount = CurrentBlock > 0 ? BlocksFor(MemoLengthAt(CurrentBlock), !ReadPassword.empty()) : 0;
        const Integer first = AllocateMemo(length);
        // Whole blocks are written, and the zero fill keeps the bytes behind the text defined.
        std::vector<Byte> buffer(static_cast<std::size_t>(static_cast<Int64>(blocks) * BlockSize), 0);
        WriteBlockHeader(buffer.data(), length);
        Byte* textStart = buffer.data() + TextOffset(enciphered);
        // This call also brings the text into the buffer; there is no separate copy for a memo
        // without a password.
        Encipher(WritePassword, text, textStart, length, cdEncipher);
        WriteEndMarks(textStart + length);
        PlaceBlocks(first, buffer);
        // A memo that moved gives its old blocks back only now: a write
        // that found no room leaves the record's old text as it was.
        if (CurrentBlock > 0 && first != CurrentBlock)
            FreeBlocks(CurrentBlock);
        CurrentBlock = first;
        BlockCount = blocks;
        return CurrentBlock;
    });
}

void JQobjMemo::PlaceBlocks(Integer first, const std::vector<Byte>& blocks)
{
    const Int64 at = static_cast<Int64>(first) * BlockSize;
    if (at + static_cast<Int64>(blocks.size()) > kMaxOffset)
        RaiseError(jq6_cnst::SWriteError);
    // The blocks go out before the header names them used. If this write raises, the commit is not
    // reached and the header still has its old next free block.
    WriteAt(static_cast<Integer>(at), blocks.data(), static_cast<Integer>(blocks.size()));
    CommitAppendedBlocks();
}

void JQobjMemo::FreeMemo(Integer block)
{
    // A lock waited for here could fail a post whose record is written.
    if (block <= 0 || !TakesBlocksBack())
        return;
    // The 0 only satisfies UnderWriteLock, which returns an Integer.
    UnderWriteLock([&] {
        FreeBlocks(block);
        return 0;
    });
}

Integer JQobjMemo::CopyMemo(Integer block)
{
    if (block <= 0)
        return 0;
    return UnderWriteLock([&] {
        // The bytes are taken as stored, enciphered ones too, and a block
        // header with them (a picture keeps its block type); what follows
        // the text is written as WriteMemo writes it.
        const bool enciphered = !ReadPassword.empty();
        const Integer length = StoredLengthAt(block);
        // Counts whatever stands in front of the text as well. An enciphered dBase III text of 100
        // bytes gives 104, and with the two end marks 106 bytes, which is one block.
        const Int64 stored = TextOffset(enciphered) + static_cast<Int64>(length);
        const Integer from = CheckedBlockOffset(block, stored);
        const Integer blocks = BlocksFor(length, enciphered);
        std::vector<Byte> buffer(static_cast<std::size_t>(static_cast<Int64>(blocks) * BlockSize), 0);
        if (ReadAt(from, buffer.data(), static_cast<Integer>(stored)) < stored)
            RaiseError(jq6_cnst::SReadError);
        WriteEndMarks(buffer.data() + stored);
        // With no current memo AllocateMemo has to find other blocks; otherwise it could answer
        // the source's own place and the two records would share one memo.
        CurrentBlock = 0;
        BlockCount = 0;
        const Integer first = AllocateMemo(length);
        PlaceBlocks(first, buffer);
        CurrentBlock = first;
        BlockCount = blocks;
        return first;
    });
}

// Call this before the first write to a shared file: LockForWrite works from both the protocol and
// the LockTop set here.
void JQobjMemo::SetLockProtocol(TjqLokProtocol protocol)
{
    LockProtocol = protocol;
    const TjqLockRanges ranges = LockRangesOf(protocol);
    LockBase = ranges.Base;
    LockTop = ranges.Top;
    LockSpan = ranges.Span;
}

bool JQobjMemo::Rename(const String& newTableName)
{
    // The file is renamed first, so a failure leaves the header with its old table name.
    if (!JQO_DiskFile::Rename(MemoFileName(newTableName, Version)))
        return false;
    ReadHeader();
    // Nine bytes are cleared and at most eight filled, so a zero always ends the name, and a
    // shorter name leaves nothing of the longer one before it.
    std::memset(HeaderImage + 8, 0, 9);
    const String name = BareFileName(newTableName).substr(0, 8);
    std::memcpy(HeaderImage + 8, name.data(), name.size());
    WriteHeader();
    return true;
}

void JQobjMemo::Empty()
{
    // The first free block lies right behind the 512-byte header whatever the
    // block size: a fixed value would let the next memo overwrite the header
    // when blocks are small.
    Byte header[FileHeaderLength] = {};
    ReadAt(0, header, FileHeaderLength);
    // The change goes through HeaderImage because SetNextFreeBlock works there in the byte order
    // of the format; the four bytes are then copied back into the full header. HeaderBlocks gives
    // 1 for 512-byte blocks and 8 for 64-byte ones.
    std::memcpy(HeaderImage, header, sizeof HeaderImage);
    SetNextFreeBlock(HeaderBlocks());
    std::memcpy(header, HeaderImage, 4);
    WriteAt(0, header, FileHeaderLength);
    Truncate(FileHeaderLength);
    // The old block number now lies past the file's end and must not be taken for a place to
    // reuse.
    CurrentBlock = 0;
    BlockCount = 0;
}

// dBase IV ------------------------------------------------------------------------

JQobjMemo4::JQobjMemo4(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite, const String& password,
                       const String& tableFileName)
    : JQobjMemo(table, version, shared, readWrite, password, tableFileName)
{
    ReadHeader();
    const Cardinal blockSize = GetLE32(HeaderImage + 20);
    // The lower bound of 8 lets a block header or a free run entry, both 8 bytes long, fit in a
    // single block.
    if (blockSize < 8 || blockSize > (1u << 20))
        RaiseBadMemoAt(20);
    BlockSize = static_cast<Integer>(blockSize);
    const Integer size = FileSize();
    if (size < BlockSize && readWrite) {
        // A file shorter than one block is filled up to it, header kept.
        std::vector<Byte> zeros(static_cast<std::size_t>(BlockSize - size), 0);
        WriteAt(size, zeros.data(), static_cast<Integer>(zeros.size()));
    }
    BlockHeaderLength = 8;
}

Integer JQobjMemo4::BlocksFor(Integer length, bool) const
{
    // The password makes no difference, as the length stands in the block header either way. With
    // 512-byte blocks, 504 text bytes fill one block and 505 take two.
    return BlockCountOf(static_cast<Int64>(length) + 8);
}

void JQobjMemo4::WriteBlockHeader(Byte* block, Integer length) const
{
    block[0] = 0xFF;
    block[1] = 0xFF;
    block[2] = 8;
    block[3] = 0;
    // A text of 100 bytes is stored as 108. MemoSize returns that number and MemoLengthAt takes
    // the 8 off again.
    PutLE32(block + 4, static_cast<Cardinal>(length) + 8);
}

Integer JQobjMemo4::MemoSize(Integer block)
{
    if (block <= 0)
        return 0;
    const Integer offset = CheckedBlockOffset(block, 8);
    Byte header[8];
    if (ReadAt(offset, header, 8) < 8)
        RaiseError(jq6_cnst::SReadError);
    // A freed block has its first bytes overwritten by a free run entry, so a stale block number
    // usually fails this test.
    if (header[0] != 0xFF || header[1] != 0xFF)
        RaiseBadMemoAt(offset);
    // The stored length counts the block header.
    const Int64 size = GetLE32(header + 4);
    if (size < 8 || size > static_cast<Int64>(FileSize()) - offset)
        RaiseBadMemoAt(offset + 4);
    return static_cast<Integer>(size);
}

void JQobjMemo4::FreeBlocks(Integer block)
{
    // Has to come first: the run entry written below replaces the block header that holds the
    // size.
    const Integer blocks = BlockCountOf(MemoSize(block));
    Byte run[8];
    PutLE32(run, GetLE32(HeaderImage));
    PutLE32(run + 4, static_cast<Cardinal>(blocks));
    // The freed memo becomes the new head and links to the old one. The entry is on disk before
    // the header points to it. Neighbouring runs are not joined.
    WriteAt(static_cast<Integer>(static_cast<Int64>(block) * BlockSize), run, 8);
    PutLE32(HeaderImage, static_cast<Cardinal>(block));
    PutLE32(HeaderImage + 4, 0);
    WriteHeader();
}

void JQobjMemo4::SetLink(Integer block, Integer value)
{
    // Block 0 holds the file header and can't be a free run, so 0 can stand for the head of the
    // list. For a run only the link is rewritten; its length behind the link stays.
    if (block == 0) {
        PutLE32(HeaderImage, static_cast<Cardinal>(value));
        WriteHeader();
        return;
    }
    Byte link[4];
    PutLE32(link, static_cast<Cardinal>(value));
    WriteAt(static_cast<Integer>(static_cast<Int64>(block) * BlockSize), link, 4);
}

Integer JQobjMemo4::AllocateMemo(Integer length)
{
    const Integer needed = BlocksFor(length, false);
    if (CurrentBlock > 0 && needed <= BlockCount) {
        // The text stays in place; blocks it no longer needs are freed.
        PutLE32(HeaderImage + 4, 0);
        // A memo of 5 blocks at block 20 that shrinks to 2 leaves blocks 22 to 24, which become a
        // run of 3 at the head of the list.
        if (needed < BlockCount) {
            Byte rest[8];
            PutLE32(rest, GetLE32(HeaderImage));
            PutLE32(rest + 4, static_cast<Cardinal>(BlockCount - needed));
            WriteAt(static_cast<Integer>((static_cast<Int64>(CurrentBlock) + needed) * BlockSize), rest, 8);
            PutLE32(HeaderImage, static_cast<Cardinal>(CurrentBlock + needed));
        }
        WriteHeader();
        return CurrentBlock;
    }
    // A text that moves is written before its old blocks are freed (see
    // WriteMemo), so they are not among the runs walked here.
    Integer fileBlocks = FileSize() / BlockSize;
    // A file just emptied holds 512 bytes, which is less than one block when blocks are larger.
    // Block 0 still belongs to the header, so the first memo goes to block 1.
    if (fileBlocks < 1) {
        fileBlocks = 1;
        WriteHeader();
    }
    // Walk the free runs; the list ends at a block at or past the file's end.
    Integer previous = 0;
    Integer run = static_cast<Integer>(GetLE32(HeaderImage));
    for (Integer steps = 0; run >= 1 && run < fileBlocks; ++steps) {
        // A sound list can't have more runs than the file has blocks, so a longer walk means that
        // the links go round.
        if (steps > fileBlocks)
            RaiseBadMemo(); // a cycle
        Byte entry[8];
        if (ReadAt(static_cast<Integer>(static_cast<Int64>(run) * BlockSize), entry, 8) < 8)
            RaiseBadMemo();
        const Integer next = static_cast<Integer>(GetLE32(entry));
        const Cardinal runLength = GetLE32(entry + 4);
        // The run must end inside the file: at block 20 of a 30-block file it may be at most 10
        // long.
        if (runLength < 1 || runLength > static_cast<Cardinal>(fileBlocks - run))
            RaiseBadMemoAt(static_cast<Int64>(run) * BlockSize + 4);
        // The first run that is long enough is taken, not the best fitting one.
        if (runLength >= static_cast<Cardinal>(needed)) {
            if (runLength == static_cast<Cardinal>(needed)) {
                SetLink(previous, next);
            } else {
                // The memo takes the front and the rest stays in the list. From a run of 6 at
                // block 20, a memo of 2 leaves a run of 4 at block 22, and the link that led to 20
                // now leads to 22.
                Byte rest[8];
                PutLE32(rest, static_cast<Cardinal>(next));
                PutLE32(rest + 4, runLength - static_cast<Cardinal>(needed));
                WriteAt(static_cast<Integer>((static_cast<Int64>(run) + needed) * BlockSize), rest, 8);
                SetLink(previous, run + needed);
            }
            return run;
        }
        previous = run;
        run = next;
    }
    if ((static_cast<Int64>(fileBlocks) + needed) * BlockSize > kMaxOffset)
        RaiseError(jq6_cnst::SWriteError);
    // No run fits, so the memo goes to the end, and the last link moves to the first block behind
    // it. In a file of 30 blocks a memo of 3 starts at block 30 and the list ends at 33.
    SetLink(previous, fileBlocks + needed);
    return fileBlocks;
}

// FoxPro ----------------------------------------------------------------------------

JQobjFXMemo20::JQobjFXMemo20(JQO_dBaseDBF* table, Byte version, bool shared, bool readWrite,
                             const String& password, const String& tableFileName)
    : JQobjMemo(table, version, shared, readWrite, password, tableFileName)
{
    ReadHeader();
    const Integer blockSize = GetBE16(HeaderImage + 6);
    // BlockSize is a divisor in BlockCountOf and HeaderBlocks, so zero can't be let through. A
    // 16-bit field needs no upper limit.
    if (blockSize == 0)
        RaiseBadMemoAt(6);
    BlockSize = blockSize;
    BlockHeaderLength = 8;
}

Integer JQobjFXMemo20::NextFreeBlock() const
{
    // AppendBlocks, CommitAppendedBlocks and Empty reach the field through this pair of overrides,
    // so the base code serves both byte orders.
    return static_cast<Integer>(GetBE32(HeaderImage));
}

void JQobjFXMemo20::SetNextFreeBlock(Integer block)
{
    PutBE32(HeaderImage, static_cast<Cardinal>(block));
}

Integer JQobjFXMemo20::BlocksFor(Integer length, bool) const
{
    // As in dBase IV, the length sits in the block header with or without a password. With 64-byte
    // blocks, 56 text bytes fill one block and 57 need two.
    return BlockCountOf(static_cast<Int64>(length) + 8);
}

void JQobjFXMemo20::WriteBlockHeader(Byte* block, Integer length) const
{
    // A memo written from a text gets type 1. CopyMemo doesn't come through here and so keeps the
    // type it finds.
    PutBE32(block, 1);
    PutBE32(block + 4, static_cast<Cardinal>(length));
}

Integer JQobjFXMemo20::MemoSize(Integer block)
{
    if (block <= 0)
        return 0;
    const Integer offset = CheckedBlockOffset(block, 8);
    Byte header[8];
    if (ReadAt(offset, header, 8) < 8)
        RaiseError(jq6_cnst::SReadError);
    const Cardinal type = GetBE32(header);
    if (type != 0 && type != 1)
        RaiseBadMemoAt(offset);
    // The stored length leaves the block header out.
    const Int64 length = GetBE32(header + 4);
    if (length > static_cast<Int64>(FileSize()) - offset - 8)
        RaiseBadMemoAt(offset + 4);
    // The header's 8 bytes are added so that the result means the same as in dBase IV: a stored
    // 100 is answered as 108, and MemoLengthAt gets back to 100.
    return static_cast<Integer>(length + 8);
}

bool JQobjFXMemo20::Rename(const String& newTableName)
{
    // This header has no table name, so the base version's step that writes one at offset 8 is
    // left out.
    return JQO_DiskFile::Rename(MemoFileName(newTableName, Version));
}
