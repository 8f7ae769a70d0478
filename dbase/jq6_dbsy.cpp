#include "dbase/jq6_dbsy.h"

#include <exception>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_indx.h"
#include "dbase/jq6_memo.h"
#include "dbase/jq6_sql.h"

namespace {

constexpr const char* SFilterNotBoolean = "Filter expression must return boolean result";
// No text of its own for this refusal: the place limit is what the user must learn.
constexpr const char* STooManyIndexFiles = "Index file %s could not be opened: 63 index files are open";

// A name list split at "," and ";" outside double quotes, quotes dropped, each name trimmed.
std::vector<String> SplitNames(String text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ';'))
        text.pop_back();
    std::vector<String> names;
    String current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';')) {
            names.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!Trim(current).empty() || !names.empty())
        names.push_back(Trim(current));
    return names;
}

} // namespace

JQO_dBHandler::JQO_dBHandler(const String& fileName, bool readWrite, bool shared, const String& password)
    : JQO_dBaseFld(fileName, readWrite, shared, password), seekKey_(std::make_unique<JQobjIndexKeyData>())
{
}

JQO_dBHandler::~JQO_dBHandler()
{
    DropSpread();
    FilterSet.reset();
    FilterExpression.reset();
    // Deferred keys still reach the index files; a failure must not leave
    // a destructor, and leaves the table's changes flag set.
    try {
        DeferIndexUpkeep(false);
    } catch (const Exception&) {
        // noted by IndexesFailed: the next open rebuilds or refuses the index files
    }
    CurrentTag = nullptr;
    // A tag's last changes still reach its file, then the table's records
    // and its header without the changes flag (the index files are dated
    // after it); a failure leaves the flag.
    for (auto& file : IndexFiles) {
        try {
            if (file) {
                for (auto& tag : file->Tags)
                    tag->Release();
                file->SaveAll();
                file->DiskFile->WritePending();
            }
        } catch (const Exception&) {
            IndexesFailed();
        }
    }
    if (!IndexesCurrent())
        KeepChangesFlag();
    try {
        SaveChanges();
    } catch (const Exception&) {
        // the flag stays set on disk: the next open sees the table unclean
    }
    try {
        WriteHeaderBeforeIndexesClose();
    } catch (const Exception&) {
        // the table's own destructor tries the header once more
    }
    for (auto& file : IndexFiles)
        file.reset();
}

void JQO_dBHandler::WriteHeaderBeforeIndexesClose()
{
    // The header a shared table lock keeps waiting would otherwise go out
    // at the table's close, with no index file left to date after it.
    if (SharedMode())
        WriteHeaderLocked();
}

// --- Read-ahead cache ------------------------------------------------------------------------

void JQO_dBHandler::SetReadAhead(bool on)
{
    if (!ReadAheadAllowed)
        on = false;
    if (on == ReadAhead)
        return;
    ReadAhead = on;
    CacheStart = -1;
    CacheEnd = 0;
    if (!on) {
        std::vector<Byte>().swap(CacheBuffer);
        return;
    }
    const Integer length = std::max<Integer>(RecordLength, 1);
    CacheSize = std::max<Integer>(CacheBytes / length, 1) * length;
    CacheRecords = CacheSize / length;
    CacheBuffer.assign(static_cast<std::size_t>(CacheSize), 0);
}

Integer JQO_dBHandler::ReadAt(Integer offset, void* buffer, Integer length)
{
    if (InRewritePiece(offset, length)) {
        std::memcpy(buffer, rewritePiece_.data() + (offset - rewriteStart_), static_cast<std::size_t>(length));
        return length;
    }
    if ((spreadFile_ || !walkSlots_.empty()) && ServeFromWalk(offset, buffer, length))
        return length;
    if (!ReadAhead || CacheBuffer.empty() || offset < HeaderLength || length <= 0 || length > CacheSize)
        return JQO_dBaseFld::ReadAt(offset, buffer, length);
    // A span the cache does not hold whole (a record appended since the
    // cache was filled, too) is read again from the file.
    if (CacheStart < 0 || offset < CacheStart || static_cast<Int64>(offset) + length > CacheEnd) {
        CacheStart = -1;
        const Integer got = JQO_dBaseFld::ReadAt(offset, CacheBuffer.data(), CacheSize);
        CacheStart = offset;
        CacheEnd = offset + got;
    }
    if (offset >= CacheEnd)
        return 0;
    const Integer n = std::min(length, CacheEnd - offset);
    std::memcpy(buffer, CacheBuffer.data() + (offset - CacheStart), static_cast<std::size_t>(n));
    return n;
}

void JQO_dBHandler::WriteAt(Integer offset, const void* buffer, Integer length)
{
    if (spreadFile_ || !walkSlots_.empty())
        WriteIntoWalk(offset, buffer, length);
    if (InRewritePiece(offset, length))
        std::memcpy(rewritePiece_.data() + (offset - rewriteStart_), buffer, static_cast<std::size_t>(length));
    else
        JQO_dBaseFld::WriteAt(offset, buffer, length);
    if (!ReadAhead || CacheStart < 0 || offset == 0 || length <= 0)
        return;
    // Only the part of the write that lies inside the cached span is copied.
    const Int64 from = std::max<Int64>(offset, CacheStart);
    const Int64 to = std::min<Int64>(static_cast<Int64>(offset) + length, CacheEnd);
    if (from < to)
        std::memcpy(CacheBuffer.data() + (from - CacheStart), static_cast<const Byte*>(buffer) + (from - offset),
                    static_cast<std::size_t>(to - from));
}

namespace {

// A record of the walk's spill file, written against the record dealt
// before it to the same run from the same part of the table (the
// reference; none for the first of a part):
//
//   OFFSET  SIZE  ENTRY
//        0     4  record number
//        4     b  bit w set: the record's 8-byte word w differs from the
//                 reference's (b = words / 8 rounded up; the last word may
//                 be shorter); without a reference every bit is set
//      4+b     n  those words, in order
//
// Records of one table share most of their fields: the file is a fraction
// of the records' size, and writing and reading it costs that much less.
struct SpillLayout {
    explicit SpillLayout(Integer recordLength)
        : Length(recordLength), Words((recordLength + 7) / 8), MapBytes((recordLength + 7) / 64 + 1)
    {
    }
    // The most bytes an entry takes.
    Integer MaxEntry() const { return 4 + MapBytes + Length; }
    Integer WordLength(Integer w) const { return std::min<Integer>(8, Length - 8 * w); }

    Byte* Encode(Byte* out, Cardinal record, const Byte* image, const Byte* reference) const
    {
        PutLE32(out, record);
        Byte* map = out + 4;
        std::memset(map, 0, static_cast<std::size_t>(MapBytes));
        Byte* at = map + MapBytes;
        // Whole words move as one number each, inline: a record has some
        // thirty of them and a call a word cost more than the rest.
        const Integer whole = Length / 8;
        for (Integer w = 0; w < whole; ++w) {
            const UInt64 word = Word(image + 8 * w);
            if (reference && word == Word(reference + 8 * w))
                continue;
            map[w / 8] = static_cast<Byte>(map[w / 8] | (1u << (w % 8)));
            __builtin_memcpy(at, &word, 8);
            at += 8;
        }
        if (whole < Words) {
            const Integer n = Length - 8 * whole;
            const Byte* tail = image + 8 * whole;
            if (!reference || std::memcmp(tail, reference + 8 * whole, static_cast<std::size_t>(n)) != 0) {
                map[whole / 8] = static_cast<Byte>(map[whole / 8] | (1u << (whole % 8)));
                for (Integer i = 0; i < n; ++i)
                    at[i] = tail[i];
                at += n;
            }
        }
        return at;
    }
    // Bytes of the entry at entry, or 0 when fewer than its header lie before end.
    Integer EntryBytes(const Byte* entry, const Byte* end) const
    {
        if (end - entry < 4 + MapBytes)
            return 0;
        const Byte* map = entry + 4;
        Integer bytes = 4 + MapBytes;
        // Bits counted by nibble: the target's processor may lack the
        // instruction, and the library's routine costs a call a byte.
        static constexpr Byte bits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        for (Integer k = 0; k < MapBytes; ++k)
            bytes += 8 * (bits[map[k] & 15] + bits[map[k] >> 4]);
        // The last word counts only its own bytes.
        const Integer last = Words - 1;
        if (map[last / 8] & (1u << (last % 8)))
            bytes -= 8 - WordLength(last);
        return bytes;
    }
    // The record the entry gives against reference (none: the entry's
    // words alone) into image: the reference whole, then the words that
    // differ from it.
    void Decode(const Byte* entry, const Byte* reference, Byte* image) const
    {
        if (reference)
            CopyBytes(image, reference, static_cast<std::size_t>(Length));
        else
            std::memset(image, 0, static_cast<std::size_t>(Length));
        const Byte* map = entry + 4;
        const Byte* at = map + MapBytes;
        for (Integer k = 0; k < MapBytes; ++k) {
            for (unsigned bits = map[k]; bits != 0; bits &= bits - 1) {
                const Integer w = 8 * k + __builtin_ctz(bits);
                const Integer n = WordLength(w);
                if (n == 8) {
                    __builtin_memcpy(image + 8 * w, at, 8);
                } else {
                    for (Integer i = 0; i < n; ++i)
                        image[8 * w + i] = at[i];
                }
                at += n;
            }
        }
    }

    Integer Length;
    Integer Words;
    Integer MapBytes;

private:
    static UInt64 Word(const Byte* bytes)
    {
        UInt64 x;
        __builtin_memcpy(&x, bytes, 8);
        return x;
    }
};

// The place of record among n ascending distinct ones, or -1. The halving
// goes without branches: a walk's records come in an order that makes the
// comparisons' outcomes unforeseeable.
std::ptrdiff_t PlaceAmong(const Integer* records, std::size_t n, Integer record)
{
    if (n == 0)
        return -1;
    const Integer* base = records;
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] <= record ? base + half : base;
        n -= half;
    }
    return *base == record ? base - records : -1;
}

} // namespace

// --- Reading ahead in tag order -------------------------------------------------------------

void JQO_dBHandler::DropWalkAhead()
{
    walkSlots_.clear();
    walkSteps_ = 0;
    walkBatch_ = 0;
    walkBatches_ = 0;
    walkDirection_ = 0;
    if (walkRecords_.capacity() > 0) {
        std::vector<Byte>().swap(walkRecords_);
        std::vector<Byte>().swap(walkRun_);
    }
    DropSpread();
}

void JQO_dBHandler::DropSpread()
{
    if (spreadFile_)
        CloseHandle(static_cast<HANDLE>(spreadFile_)); // deleted on close
    spreadFile_ = nullptr;
    spreadLoaded_ = -1;
    spreadRunRecords_ = 0;
    spreadRunOf_.Clear();
    std::vector<std::vector<std::pair<Int64, Integer>>>().swap(spreadPieces_);
    std::vector<Integer>().swap(spreadRecords_);
    std::vector<Integer>().swap(spreadOrder_);
    spreadNext_ = 0;
    std::vector<Integer>().swap(walkOrder_);
    std::vector<UInt64>().swap(spreadStale_);
    spreadStaleCount_ = 0;
    std::vector<Byte>().swap(spreadPiece_);
    if (spreadCacheFile_) {
        for (const auto& file : IndexFiles)
            if (file.get() == spreadCacheFile_)
                file->CachePages = spreadCachePages_;
        spreadCacheFile_ = nullptr;
    }
}

bool JQO_dBHandler::ServeFromWalk(Integer offset, void* buffer, Integer length)
{
    if (length != RecordLength || offset < HeaderLength || (offset - HeaderLength) % RecordLength != 0)
        return false;
    const Integer record = (offset - HeaderLength) / RecordLength + 1;
    if (spreadFile_) {
        const bool stale = spreadStaleCount_ > 0 && record < static_cast<Integer>(spreadRunOf_.Size()) &&
                           (spreadStale_[static_cast<std::size_t>(record) / 64] >> (record % 64) & 1) != 0;
        if (stale)
            return false;
        // The step the layout expects, or one a few on (the walk passed
        // records without reading them: a filter's, or one written since):
        // the record's run is the one loaded. Its map entry lies anywhere
        // in a megabyte or more, a miss of the processor's cache a step
        // when read.
        const auto expected = [&] {
            const std::size_t limit = std::min(spreadOrder_.size(), spreadNext_ + 64);
            for (std::size_t at = spreadNext_; at < limit; ++at) {
                if (spreadRecords_[static_cast<std::size_t>(spreadOrder_[at])] == record) {
                    spreadNext_ = at;
                    return true;
                }
            }
            return false;
        };
        bool inOrder = expected();
        if (!inOrder) {
            if (record >= static_cast<Integer>(spreadRunOf_.Size()))
                return false;
            const Cardinal run = spreadRunOf_[static_cast<std::size_t>(record)];
            if (run == NoRun)
                return false;
            if (static_cast<Integer>(run) != spreadLoaded_) {
                if (!LoadSpreadRun(static_cast<Integer>(run)))
                    return false;
                OrderSpreadRun(record);
            } else if (spreadNext_ >= spreadOrder_.size()) {
                // The part of the run ordered so far is walked: the next.
                OrderSpreadRun(record);
            }
            inOrder = expected();
        }
        std::size_t slot = 0;
        if (inOrder) {
            slot = static_cast<std::size_t>(spreadOrder_[spreadNext_++]);
            // The images lie in record order, the walk's is another: the
            // one a few steps on is fetched while this one is copied.
            constexpr std::size_t ahead = 3;
            if (spreadNext_ + ahead < spreadOrder_.size()) {
                const Byte* next = walkRecords_.data() +
                                   static_cast<std::size_t>(spreadOrder_[spreadNext_ + ahead]) * RecordLength;
                for (Integer line = 0; line < RecordLength; line += 64)
                    __builtin_prefetch(next + line);
            }
        } else {
            const std::ptrdiff_t at = PlaceAmong(spreadRecords_.data(), spreadRecords_.size(), record);
            if (at < 0)
                return false;
            slot = static_cast<std::size_t>(at);
        }
        CopyBytes(buffer, walkRecords_.data() + slot * static_cast<std::size_t>(RecordLength),
                  static_cast<std::size_t>(length));
        return true;
    }
    const auto it = walkSlots_.find(record);
    if (it == walkSlots_.end())
        return false;
    std::memcpy(buffer, walkRecords_.data() + static_cast<std::size_t>(it->second) * RecordLength,
                static_cast<std::size_t>(length));
    return true;
}

void JQO_dBHandler::WriteIntoWalk(Integer offset, const void* buffer, Integer length)
{
    // A walk that changes its records goes on reading ahead: a record
    // written is written into the batch too. The header is none of its
    // business; any other write lets the batch go.
    if (offset < HeaderLength && static_cast<Int64>(offset) + length <= HeaderSize)
        return;
    if (offset < HeaderLength || (offset - HeaderLength) % RecordLength != 0 || length < RecordLength ||
        length > RecordLength + 1) {
        walkSlots_.clear();
        DropSpread();
        return;
    }
    const Integer record = (offset - HeaderLength) / RecordLength + 1;
    if (spreadFile_) {
        // The laid-out copy is stale from now on: the record is read from
        // the table.
        if (record < static_cast<Integer>(spreadRunOf_.Size())) {
            spreadStale_[static_cast<std::size_t>(record) / 64] |= UInt64{1} << (record % 64);
            ++spreadStaleCount_;
        }
        return;
    }
    const auto it = walkSlots_.find(record);
    if (it != walkSlots_.end())
        std::memcpy(walkRecords_.data() + static_cast<std::size_t>(it->second) * RecordLength, buffer,
                    static_cast<std::size_t>(RecordLength));
}

std::size_t JQO_dBHandler::NearRecordsEnd(const std::vector<Integer>& records, std::size_t first, Int64 gap,
                                          Int64 limit) const
{
    const Int64 start = RecordOffset(records[first]);
    std::size_t end = first + 1;
    for (; end < records.size(); ++end) {
        const Int64 next = RecordOffset(records[end]);
        if (next - (RecordOffset(records[end - 1]) + RecordLength) > gap || next + RecordLength - start > limit)
            break;
    }
    return end;
}

void JQO_dBHandler::ReadWalkAhead(Integer direction, Integer target)
{
    // A few steps after a seek read their records one by one; a longer walk
    // reads ahead, in batches that double up to the limit.
    constexpr Integer stepsFirst = 32;
    constexpr Integer firstBatch = 256;
    // Records closer than this are read in one piece with what lies between:
    // a system call costs more than copying that many bytes. A piece is
    // read through a buffer of at most a quarter of a megabyte: calls of
    // that size cost hardly more a byte, and the first batches of a long
    // walk come while the index file's cache is still full.
    constexpr Integer gap = 32 * 1024;
    constexpr Integer runLimit = 256 * 1024;
    // A walk that turns back starts over.
    if (walkDirection_ != direction) {
        if (walkDirection_ != 0)
            DropWalkAhead();
        walkDirection_ = direction;
    }
    if (spreadFile_ || ++walkSteps_ < stepsFirst || walkSlots_.count(target) > 0 || RecordLength <= 0)
        return;
    // Tried once a walk: a layout that could not be made is not tried again.
    if (++walkBatches_ == 4 && SpreadWalk(direction, target))
        return;
    const Integer most = std::max<Integer>(1, std::min<Integer>(32768, WalkBytes / RecordLength));
    walkBatch_ = std::min(most, walkBatch_ == 0 ? firstBatch : walkBatch_ * 2);
    walkSlots_.clear();
    std::vector<Integer>& order = walkOrder_;
    CurrentTag->PeekRecords(direction, walkBatch_ - 1, order);
    order.push_back(target);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    while (!order.empty() && order.back() > RecordCount)
        order.pop_back();
    walkRecords_.resize(order.size() * static_cast<std::size_t>(RecordLength));
    walkRun_.resize(static_cast<std::size_t>(std::max(runLimit, RecordLength)));
    for (std::size_t i = 0; i < order.size();) {
        const Int64 start = RecordOffset(order[i]);
        const std::size_t j = NearRecordsEnd(order, i, gap, runLimit);
        const auto length = static_cast<Integer>(RecordOffset(order[j - 1]) + RecordLength - start);
        const Integer got = JQO_dBaseFld::ReadAt(static_cast<Integer>(start), walkRun_.data(), length);
        for (std::size_t k = i; k < j; ++k) {
            const Int64 at = RecordOffset(order[k]) - start;
            if (at + RecordLength > got)
                break;
            const auto slot = static_cast<Integer>(walkSlots_.size());
            std::memcpy(walkRecords_.data() + static_cast<std::size_t>(slot) * RecordLength, walkRun_.data() + at,
                        static_cast<std::size_t>(RecordLength));
            walkSlots_[order[k]] = slot;
        }
        i = j;
    }
}

bool JQO_dBHandler::SpreadWalk(Integer direction, Integer target)
{
    // Worth it only where a batch reads much of a table several batches long.
    const Integer runRecords = std::max<Integer>(1, WalkBytes / RecordLength);
    if (RecordCount <= 4 * runRecords)
        return false;
    // From here on the walk reads the tag's leaves in order, each once:
    // what the index file's cache holds is of no use to it, and would be
    // pushed out by leaves anyway. The cache gives its memory back and
    // keeps a few places (enough for its reads ahead in file order) while
    // the layout lasts; it grows again after.
    constexpr std::size_t walkCachePages = 512;
    JQobjIndexFile* const indexFile = CurrentTag->IndexFile;
    if (indexFile && indexFile->DiskFile && !indexFile->DiskFile->SharedMode() &&
        indexFile->CachePages > walkCachePages) {
        indexFile->FlushPages();
        indexFile->DropPages();
        spreadCacheFile_ = indexFile;
        spreadCachePages_ = indexFile->CachePages;
        indexFile->CachePages = walkCachePages;
    }
    // Each record of the rest of the walk gets its run: the one its place
    // in the walk falls in.
    RunMap& runOf = spreadRunOf_;
    runOf.Assign(static_cast<std::size_t>(RecordCount) + 1, static_cast<std::size_t>(RecordCount / runRecords + 1));
    struct Count {
        RunMap* RunOf;
        Cardinal Next;
        Cardinal RunRecords;
    } count{&runOf, 0, static_cast<Cardinal>(runRecords)};
    const auto visit = [](void* context, Integer record) {
        auto& c = *static_cast<Count*>(context);
        const auto r = static_cast<std::size_t>(record);
        if (record >= 0 && r < c.RunOf->Size() && (*c.RunOf)[r] == NoRun)
            c.RunOf->Set(r, c.Next++ / c.RunRecords);
        return true;
    };
    visit(&count, target);
    CurrentTag->PeekRecords(direction, RecordCount, visit, &count);
    const Integer runs = static_cast<Integer>((count.Next + static_cast<Cardinal>(runRecords) - 1) / runRecords);
    if (runs <= 2) {
        DropSpread();
        return false;
    }
    // The spill file takes at most as much room as the records it holds:
    // it is made only where it leaves as much again free, so that it never
    // fills a volume others write to.
    const SpillLayout layout(RecordLength);
    const Integer entry = layout.MaxEntry();
    const String folder = GetTempDirectory();
    const UInt64 spill = static_cast<UInt64>(count.Next) * static_cast<UInt64>(entry);
    ULARGE_INTEGER available{};
    char name[MAX_PATH + 1] = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    if (GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) &&
        available.QuadPart >= 2 * spill + (64u << 20) && GetTempFileNameA(folder.c_str(), "jqw", 0, name)) {
        // Only this walk uses it, and the system removes it when the handle
        // goes, however the program ends.
        file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            DeleteFileA(name);
    }
    if (file == INVALID_HANDLE_VALUE) {
        DropSpread();
        return false;
    }
    spreadFile_ = file;
    spreadRunRecords_ = runRecords;
    spreadPieces_.assign(static_cast<std::size_t>(runs), {});
    spreadStale_.assign(runOf.Size() / 64 + 1, 0);
    // The table in file order, a piece at a time: each piece's records are
    // dealt out by run and written together, so that a run is later read
    // in as many calls as the table has pieces. A system call costs as
    // much as copying tens of kilobytes. The piece and its dealt records
    // share the run's buffer, which the walk needs anyway.
    walkSlots_.clear();
    std::vector<Byte>().swap(walkRun_);
    walkRecords_.resize(static_cast<std::size_t>(runRecords * RecordLength));
    const Integer chunkRecords = std::max<Integer>(1, runRecords * RecordLength / (RecordLength + entry));
    if (walkRecords_.size() < static_cast<std::size_t>(chunkRecords * (RecordLength + entry)))
        walkRecords_.resize(static_cast<std::size_t>(chunkRecords * (RecordLength + entry)));
    Byte* const dealt = walkRecords_.data() + static_cast<std::size_t>(chunkRecords * RecordLength);
    // Per run: where its entries of the piece start and end in dealt, and
    // the piece's record dealt to it last (its next entry's reference).
    std::vector<Integer> starts(static_cast<std::size_t>(runs) + 1);
    std::vector<Integer> next(static_cast<std::size_t>(runs));
    std::vector<Integer> last(static_cast<std::size_t>(runs));
    Int64 end = 0;
    bool failed = false;
    for (Integer first = 1; first <= RecordCount && !failed; first += chunkRecords) {
        const Integer n = std::min(chunkRecords, RecordCount - first + 1);
        const Integer got = JQO_dBaseFld::ReadAt(static_cast<Integer>(RecordOffset(first)), walkRecords_.data(),
                                                 n * RecordLength);
        const Integer whole = std::min(n, std::max<Integer>(0, got / RecordLength));
        // Records the table no longer holds whole are read from it, if ever.
        for (Integer k = whole; k < n; ++k)
            runOf.Set(static_cast<std::size_t>(first + k), NoRun);
        std::fill(starts.begin(), starts.end(), 0);
        for (Integer k = 0; k < whole; ++k) {
            const Cardinal run = runOf[static_cast<std::size_t>(first + k)];
            if (run != NoRun)
                starts[run + 1] += entry;
        }
        for (std::size_t run = 1; run < starts.size(); ++run)
            starts[run] += starts[run - 1];
        std::copy(starts.begin(), starts.end() - 1, next.begin());
        std::fill(last.begin(), last.end(), -1);
        for (Integer k = 0; k < whole; ++k) {
            const Integer record = first + k;
            const Cardinal r = runOf[static_cast<std::size_t>(record)];
            if (r == NoRun)
                continue;
            const std::size_t run = r;
            const Byte* image = walkRecords_.data() + static_cast<std::size_t>(k * RecordLength);
            const Byte* reference =
                last[run] < 0 ? nullptr : walkRecords_.data() + static_cast<std::size_t>(last[run] * RecordLength);
            Byte* at = dealt + next[run];
            next[run] = static_cast<Integer>(
                layout.Encode(at, static_cast<Cardinal>(record), image, reference) - dealt);
            last[run] = k;
        }
        // Each run's entries moved up against the run's before it.
        Integer bytes = 0;
        for (Integer run = 0; run < runs; ++run) {
            const Integer from = starts[static_cast<std::size_t>(run)];
            const Integer used = next[static_cast<std::size_t>(run)] - from;
            if (used == 0)
                continue;
            if (from != bytes)
                std::memmove(dealt + bytes, dealt + from, static_cast<std::size_t>(used));
            spreadPieces_[static_cast<std::size_t>(run)].push_back({end + bytes, used});
            bytes += used;
        }
        // Under the platform a write call of a few hundred kilobytes costs
        // less processor time a byte than one of megabytes.
        // The file is written from its start on: its pointer is where each
        // write goes (an offset given with the write takes a far slower road
        // through the emulator).
        for (Integer done = 0; done < bytes && !failed;) {
            const auto part = static_cast<DWORD>(std::min<Integer>(bytes - done, 256 * 1024));
            DWORD put = 0;
            failed = !WriteFile(file, dealt + done, part, &put, nullptr) || put != part;
            done += static_cast<Integer>(part);
        }
        end += bytes;
    }
    if (failed) {
        // A full disk, say: the walk reads in batches instead.
        DropSpread();
        walkRecords_.clear();
        return false;
    }
    walkRecords_.resize(static_cast<std::size_t>(runRecords * RecordLength));
    spreadRecords_.reserve(static_cast<std::size_t>(runRecords));
    spreadLoaded_ = -1;
    return true;
}

void JQO_dBHandler::OrderSpreadRun(Integer first)
{
    spreadOrder_.clear();
    spreadNext_ = 0;
    // The walk stands on first, a record of the run; those after it in
    // the tag follow while they are the run's.
    if (!CurrentTag || walkDirection_ == 0 || CurrentTag->CurrentKey.EntryLink != first || spreadRecords_.empty())
        return;
    // A part of the run at a time: the tag's pages read for it are still
    // in the index file's cache when the walk steps over them.
    constexpr int orderedAtOnce = 2048;
    CurrentTag->PeekRecords(walkDirection_, std::min(orderedAtOnce, static_cast<int>(spreadRecords_.size())) - 1,
                            walkOrder_);
    spreadOrder_.reserve(walkOrder_.size() + 1);
    const auto place = [&](Integer record) {
        const std::ptrdiff_t at = PlaceAmong(spreadRecords_.data(), spreadRecords_.size(), record);
        if (at < 0)
            return false;
        spreadOrder_.push_back(static_cast<Integer>(at));
        return true;
    };
    if (!place(first))
        return;
    for (const Integer record : walkOrder_)
        if (!place(record))
            break;
}

bool JQO_dBHandler::LoadSpreadRun(Integer run)
{
    spreadRecords_.clear();
    spreadLoaded_ = run;
    if (run < 0 || run >= static_cast<Integer>(spreadPieces_.size()))
        return false;
    const SpillLayout layout(RecordLength);
    // A piece is read in parts of at most a quarter of the walk's budget,
    // up to 256 KiB: a table in about the tag's order puts a whole run
    // into one piece. An entry a part cuts waits for the next one.
    const Integer partBytes =
        std::max<Integer>(2 * layout.MaxEntry(), std::min<Integer>(256 * 1024, WalkBytes / 4));
    spreadPiece_.resize(static_cast<std::size_t>(partBytes));
    for (const auto& [offset, bytes] : spreadPieces_[static_cast<std::size_t>(run)]) {
        const Byte* reference = nullptr;
        Integer held = 0;
        for (Integer done = 0; done < bytes || held > 0;) {
            const Integer part = std::min(bytes - done, partBytes - held);
            if (part > 0 && ReadHandleAt(spreadFile_, offset + done, spreadPiece_.data() + held, part) != part) {
                // What was not read comes from the table.
                DropSpread();
                return false;
            }
            done += part;
            held += part;
            const Byte* item = spreadPiece_.data();
            const Byte* const heldEnd = item + held;
            for (Integer n; (n = layout.EntryBytes(item, heldEnd)) > 0 && n <= heldEnd - item; item += n) {
                // Dealt in file order, the records come ascending; images
                // are written one after the other, as their numbers are.
                const auto record = static_cast<Integer>(GetLE32(item));
                if (static_cast<Integer>(spreadRecords_.size()) >= spreadRunRecords_ ||
                    (!spreadRecords_.empty() && record <= spreadRecords_.back())) {
                    DropSpread();
                    return false;
                }
                Byte* image = walkRecords_.data() + spreadRecords_.size() * static_cast<std::size_t>(RecordLength);
                layout.Decode(item, reference, image);
                spreadRecords_.push_back(record);
                reference = image;
            }
            const auto used = static_cast<Integer>(item - spreadPiece_.data());
            if (used == 0 && done >= bytes) {
                // An entry the piece cuts short: the file is not as written.
                DropSpread();
                return false;
            }
            held -= used;
            if (held > 0)
                std::memmove(spreadPiece_.data(), item, static_cast<std::size_t>(held));
        }
    }
    return true;
}

namespace {
// Copies and checkouts date a table and its index files a moment apart in
// either order: only a difference beyond the coarsest file system's time
// step (two seconds, in 100 ns units) says the table changed after an index.
constexpr Int64 IndexDateStep = 2 * 10000000LL;

// A file's last-write time as its volume keeps it; 0 when it cannot be read.
Int64 WriteTimeOf(const String& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return static_cast<Int64>((static_cast<UInt64>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
}
} // namespace

// --- Index files ------------------------------------------------------------------------------

JQobjIndexFile* JQO_dBHandler::IndexFileAt(int place) const
{
    return place >= 1 && place <= MaxIndexFiles ? IndexFiles[static_cast<std::size_t>(place - 1)].get() : nullptr;
}

Integer JQO_dBHandler::OpenIndexFile(const String& name)
{
    String path = Trim(name);
    if (ExtractFileExt(path).empty())
        path += ".ndx";
    if (ExtractFilePath(path).empty())
        path = ExtractFilePath(FileName()) + path;
    for (const auto& file : IndexFiles)
        if (file && file->NameIs(path))
            return -1;
    const auto free = std::find(IndexFiles.begin(), IndexFiles.end(), nullptr);
    if (free == IndexFiles.end())
        throw EPelmiraError(Format(STooManyIndexFiles, path));
    // Told before the file is read: one a stopped writer left half written
    // is refused whole where it cannot be rebuilt.
    const bool outOfDate = SettleStoppedRebuild(path) || IndexOutOfDate(path);
    if (outOfDate && (SharedMode() || !ReadWrite()))
        throw EPelmiraError(Format(HeaderImage[OpenChangesFlag] == 1 ? jq6_cnst::SIndexOutOfDateFlag
                                                                      : jq6_cnst::SIndexOutOfDate,
                                   path, FileName()));
    // A file that is there but cannot be opened (another program holds it
    // alone, or access is refused) raises the disk layer's "Access denied
    // to file %s" rather than "could not be found": the user then looks for
    // who holds the file, not for a file that is in its place.
    std::unique_ptr<JQobjIndexFile> file = OpenIndexOfKind(path, path);
    if (!file)
        throw EPelmiraError(Format(jq6_cnst::SFileNotFound, path)); // other kinds are refused
    if (!file->Valid)
        file->RaiseCorrupted();
    file->SetLockProtocol(LockProtocol);
    if (outOfDate) {
        // The table's flag stays set from before the rebuild until the
        // rebuilt file is written at a flush or the close.
        MarkChanges();
        const Byte state = TableState;
        const bool readAhead = ReadAhead;
        TableState = tsReindexing;
        SetReadAhead(true);
        {
            TScopeExit reindexed([&] {
                TableState = state;
                SetReadAhead(readAhead);
            });
            TScopeExit failed([this] { IndexesFailed(); });
            // Dated by the volume before and after: the stopped writer's
            // last writes are no later than the rebuilt file's.
            repairedAt_ = std::max(repairedAt_, WriteTimeOf(path));
            file->Reindex();
            repairedAt_ = std::max(repairedAt_, file->DiskFile->LastWriteTime());
            failed.Dismiss();
        }
        uncleanRepaired_ = true;
    }
    *free = std::move(file);
    return 0;
}


std::unique_ptr<JQobjIndexFile> JQO_dBHandler::OpenIndexOfKind(const String& kind, const String& path)
{
    const String extension = UpperCase(ExtractFileExt(kind));
    if (extension == ".CDX")
        return std::make_unique<JQobjCDXFile>(this, path, false, false, SharedMode(), ReadWrite());
    if (extension == ".NTX")
        return std::make_unique<JQobjNTXFile>(this, path, false, false, SharedMode(), ReadWrite());
    if (extension == ".NDX")
        return std::make_unique<JQobjNDXFile>(this, path, false, false, SharedMode(), ReadWrite());
    if (extension == ".MDX")
        return std::make_unique<JQobjMDXFile>(this, path, false, false, SharedMode(), ReadWrite());
    return nullptr;
}

bool JQO_dBHandler::SettleStoppedRebuild(const String& path)
{
    // A file is rebuilt beside its former self (".new" added to its name)
    // only while its table is held alone, and this program holds the table
    // now: a file beside is what a program stopped during a rebuild left.
    // While the former file is there, the one beside goes. Once the former
    // has gone (a volume that replaces a file in two steps, stopped between
    // them, or a file deleted by hand), nothing tells whether the one
    // beside was written whole: it takes the name only where it is rebuilt
    // at once from its tags' definitions (the table opened alone for
    // writing), and is otherwise left where it is.
    const String beside = path + ".new";
    if (GetFileAttributesA(beside.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // Where the volume refuses (opened read-only), the file is opened as
        // the table's mark says.
        DeleteFileA(beside.c_str());
        return false;
    }
    if (!SharedMode() && ReadWrite()) {
        // Its tags' definitions must be readable for the rebuild: one whose
        // header is damaged is reported under its own name and left there.
        if (auto file = OpenIndexOfKind(path, beside); file && !file->Valid)
            file->RaiseCorrupted();
        if (!MoveFileExA(beside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            throw EPelmiraError(Format(jq6_cnst::SIndexBesideNotRenamed, path, beside, SysErrorMessage(error)));
        }
    }
    return true;
}

bool JQO_dBHandler::IndexOutOfDate(const String& path)
{
    // Another writer of a shared table may have been stopped since the
    // table was opened: a file opened now is judged by the header as it is.
    // This writer's own header, waiting for its table lock's release, goes
    // out first: its count behind the size is no stopped writer's (one
    // found when the lock was taken is kept in the header's flag).
    if (SharedMode() && FileLocked)
        WriteHeaderLocked();
    if (!OpenedUnclean && SharedMode() && HeaderUncleanNow())
        OpenedUnclean = true;
    if (OpenedUnclean)
        return true;
    const Int64 index = WriteTimeOf(path); // a missing file is reported as it is opened
    if (OpenedWriteTime > 0 && index > 0 && OpenedWriteTime - index > IndexDateStep)
        return true;
    if (recordWrites_ == 0 || index <= 0)
        return false;
    const auto closed = writesAtIndexClose_.find(UpperCaseLocale(ExtractFileName(path)));
    if (closed != writesAtIndexClose_.end() && closed->second == recordWrites_)
        return false;
    // Written here without it: current only when made or written since
    // (a file built after those writes is dated after them).
    WritePending();
    return index <= LastWriteTime();
}

bool JQO_dBHandler::IndexesCurrent() const
{
    if (upkeepDeferred_ || indexesBehind_ || (OpenedUnclean && !uncleanRepaired_))
        return false;
    for (const auto& file : IndexFiles)
        if (file && file->Corrupted)
            return false;
    return true;
}

void JQO_dBHandler::TouchIndexFiles()
{
    // The table's own date, as its volume set it: a clock of this program
    // running behind a file server's would leave them older than it.
    WritePending();
    const Int64 table = LastWriteTime();
    for (auto& file : IndexFiles)
        if (file && file->DiskFile)
            file->DiskFile->DateNotBefore(table);
}

void JQO_dBHandler::IndexesFailed()
{
    indexesBehind_ = true;
    try {
        MarkChanges();
    } catch (const Exception&) {
        // The flag could not be written either: the table's header may still
        // count fewer records than the file holds, and there is no more to do.
    }
}

void JQO_dBHandler::ChangesSaved()
{
    // The table's one mark is down from here on, though other index files
    // of the table may have missed the same changes: those this program did
    // not open were not rebuilt, and were last written before the stopped
    // writer's end. The table is dated two time steps after the latest
    // time its volume gave the files of the repair (the table as it was
    // found, the rebuilt files before and after), so that they show older
    // than it by more than one and are never used as the stopped writer
    // left them. This program's own clock plays no part: a file server's
    // may run ahead of it.
    if (OpenedUnclean && uncleanRepaired_)
        DateNotBefore(std::max(OpenedWriteTime, repairedAt_) + 2 * IndexDateStep);
    // Written before the table's header: dated after it, so that they
    // never look older than the table's last change.
    TouchIndexFiles();
}

Integer JQO_dBHandler::OpenIndexFiles(const String& names, const String& tagName)
{
    CloseIndexFiles();
    const std::vector<String> list = SplitNames(names.substr(0, 259));
    if (list.empty())
        return 1;
    for (const String& name : list) {
        if (name.empty())
            continue;
        if (OpenIndexFile(name) == -1)
            return -1;
    }
    SelectTag(tagName, true);
    return 0;
}

void JQO_dBHandler::CloseIndexFiles()
{
    // Saved here rather than in the destructor, so that a failing write is
    // reported; every file is saved and closed, the first error goes on.
    std::exception_ptr failure;
    // A walk laid out in a tag's order ends with its files, and gives the
    // file it held small its cache back while the file is still there.
    DropWalkAhead();
    try {
        DeferIndexUpkeep(false);
    } catch (const Exception&) {
        failure = std::current_exception();
    }
    CurrentTag = nullptr;
    CurrentTagName.clear();
    for (auto& file : IndexFiles) {
        if (!file)
            continue;
        writesAtIndexClose_[UpperCaseLocale(file->IndexFileName)] = recordWrites_;
        // A file found damaged drops its changes from then on, silently:
        // the table keeps its flag for it.
        if (file->Corrupted && ChangesMarked())
            IndexesFailed();
        try {
            file->SaveAll();
        } catch (const Exception&) {
            // The file may miss changes the table has: the table's flag
            // stays set, so that the next open rebuilds or refuses it.
            IndexesFailed();
            if (!failure)
                failure = std::current_exception();
        }
    }
    try {
        WriteHeaderBeforeIndexesClose();
    } catch (const Exception&) {
        if (!failure)
            failure = std::current_exception();
    }
    for (auto& file : IndexFiles)
        file.reset();
    if (failure)
        std::rethrow_exception(failure);
}

JQobjIndexTag* JQO_dBHandler::TagByNumber(Integer n) const
{
    if (n <= 0)
        return nullptr;
    for (const auto& file : IndexFiles) {
        if (!file)
            continue;
        if (n <= file->TagCount())
            return file->TagAt(n - 1);
        n -= file->TagCount();
    }
    return nullptr;
}

// LockIndexFile raises "Can not Lock file %s" itself when the lock cannot be
// had, so no refusal comes back to be reported as SCouldNotLockIndexes: the
// locks already taken are let go and its error goes on.
bool JQO_dBHandler::LockIndexes()
{
    std::size_t locked = 0;
    {
        TScopeExit unlockOnError([&] {
            for (std::size_t i = 0; i < locked; ++i)
                if (IndexFiles[i])
                    IndexFiles[i]->UnlockIndexFile();
        });
        for (; locked < IndexFiles.size(); ++locked)
            if (IndexFiles[locked])
                IndexFiles[locked]->LockIndexFile();
        unlockOnError.Dismiss();
    }
    return true;
}

void JQO_dBHandler::UnlockIndexes()
{
    for (auto& file : IndexFiles)
        if (file)
            file->UnlockIndexFile();
}

void JQO_dBHandler::SetLockProtocol(TjqLokProtocol protocol)
{
    JQO_dBaseFld::SetLockProtocol(protocol);
    for (auto& file : IndexFiles)
        if (file)
            file->SetLockProtocol(protocol);
}

bool JQO_dBHandler::Rename(const String& newName)
{
    const String oldBare = BareFileName(FileName());
    if (!JQO_dBaseFld::Rename(newName))
        return false;
    for (auto& file : IndexFiles)
        if (file && CompareCollatedNoCase(BareFileName(file->IndexFileName), oldBare) == 0)
            file->RenameIndex(FileName());
    return true;
}

// --- Writes -------------------------------------------------------------------------------------

void JQO_dBHandler::WithWriteLocks(const std::function<void()>& work)
{
    // A table and index files opened exclusively take no lock and tell
    // nobody: the write is made as it is, without the locking round for
    // every record appended or written.
    if (!SharedMode() && std::none_of(IndexFiles.begin(), IndexFiles.end(), [](const auto& file) {
            return file && file->DiskFile->SharedMode();
        })) {
        work();
        return;
    }
    WithLocksAllAtOnce([](JQobjIndexFile& file) { return file.TryLockIndexFile(); }, SharedMode() && ReadWrite(),
                       [&] {
                           work();
                           // Others read a shared table's index files: they are
                           // dated with each change, after the table's header
                           // and before the locks go, so that none looks older
                           // than it to one that waited for them.
                           if (SharedMode())
                               TouchIndexFiles();
                       });
}

void JQO_dBHandler::Append()
{
    // The memo file's lock is waited for: not while the write locks are
    // held, which a writer takes only all at once.
    CopyMemosOfRecordRead();
    WithWriteLocks([this] { AppendWithKeys(); });
}

void JQO_dBHandler::AppendWithKeys()
{
    LastAppended = 0;
    // The record reached the file but an index could not take its key (a
    // full disk): the post fails, so the record goes again. The table
    // takes it back itself while its header lock is held; what is left
    // here is a failing flush of an automatic one.
    TScopeExit takeBackOnError([this] {
        if (LastAppended > 0)
            TakeBackAppend(LastAppended);
    });
    JQO_dBaseFld::Append(); // finds the memos copied already
    takeBackOnError.Dismiss();
}

void JQO_dBHandler::TakeBackAppend(Integer recordNumber)
{
    try {
        for (auto& file : IndexFiles)
            if (file && !upkeepDeferred_)
                for (auto& tag : file->Tags)
                    tag->RemoveRecordKey(recordNumber);
        if (HasFullAccess() && recordNumber == RecordCount) {
            RecordCount = recordNumber - 1;
            HeaderDirty = true;
            Truncate(static_cast<Integer>(RecordOffset(recordNumber)));
            const char end = '\x1A';
            WriteAt(static_cast<Integer>(RecordOffset(recordNumber)), &end, 1);
        } else {
            // Others may have appended behind it: it stays, deleted.
            CurrentBuffer[0] = '*';
            WriteAt(static_cast<Integer>(RecordOffset(recordNumber)), ImageToWrite(), RecordLength);
        }
        // A shared table's header counts what the file holds again.
        WriteSharedHeader();
    } catch (const Exception&) {
        // the first error is the one the caller hears of
    }
    RecordNumber = std::min(RecordNumber, RecordCount);
}

void JQO_dBHandler::WriteRecordAt(Integer recordNumber)
{
    // The tags find a record's old keys from the image it was read with:
    // that image written over another record would leave its keys behind.
    // Refused before any lock is taken.
    RefuseWriteOverAnother(recordNumber);
    // An append: its memos are copied before the locks (see Append).
    if (recordNumber <= 0 || recordNumber > RecordCount)
        CopyMemosOfRecordRead();
    OutOfOrder = false;
    WithWriteLocks([&] { JQO_dBaseFld::WriteRecordAt(recordNumber); });
}

void JQO_dBHandler::StatusUpdate(int code, Integer value)
{
    if (code == stAfterWrite) {
        ++recordWrites_;
        if (FilterExpression && FilterSet)
            FilterSet->Change(RecordNumber, EvaluateFilter() ? boSet : boClear);
        // Looked at once: a table whose upkeep waits is written a record at
        // a time by the million, and the slots are many.
        if (!upkeepDeferred_)
            for (auto& file : IndexFiles)
                if (file)
                    file->UpdateAllTags(RecordNumber, value == 0);
        if (CurrentTag) {
            OutOfOrder = CurrentTag->CurrentRecord(RecordNumber) != RecordNumber;
            AtBOF = CurrentTag->AtTop;
            AtEOF = CurrentTag->AtEnd;
            if (!FilterActive) {
                AtEOF = value == 0 || value == RecordCount;
                AtBOF = value == 1;
            }
        }
    } else if (code == stAfterFlush) {
        if (CurrentTag)
            CurrentTag->Release();
        for (auto& file : IndexFiles) {
            if (!file)
                continue;
            for (auto& tag : file->Tags)
                if (tag->Root)
                    tag->Root->FlushPath();
            file->FlushPages();
            file->DiskFile->Flush();
        }
        if (CurrentTag) {
            CurrentTag->LoadRoot(1);
            OutOfOrder = CurrentTag->CurrentRecord(RecordNumber) != RecordNumber;
        }
    }
    JQO_dBaseFld::StatusUpdate(code, value);
}

// --- Navigation ------------------------------------------------------------------------------

bool JQO_dBHandler::RecordAccepted()
{
    return !FilterActive || (FilterSet && FilterSet->Test(RecordNumber));
}

Integer JQO_dBHandler::NextFilterRecord(Integer position)
{
    const Integer highest = std::min(FilterSet->HighestBit(), RecordCount);
    Integer from = 0;
    int step = 1;
    switch (position) {
    case grFirst: from = 1; break;
    case grLast: from = highest; step = -1; break;
    case grPrior: from = RecordNumber - 1; step = -1; break;
    case grCurrent: from = RecordNumber; break; // itself when accepted, else the next
    default: from = RecordNumber + 1; break;
    }
    for (Integer n = from; n >= 1 && n <= highest; n += step)
        if (FilterSet->Test(n))
            return n;
    return 0;
}

void JQO_dBHandler::GotoRecord(Integer position)
{
    OutOfOrder = false;
    if (TableState != tsBrowsing) {
        JQO_dBaseFld::GotoRecord(position);
        return;
    }
    Positioned = false;
    const bool readAhead = ReadAhead;
    AtEOF = false;
    AtBOF = false;
    const Integer retry = (position == grNext || position == grPrior) ? position : (position == grLast ? grPrior : grNext);
    Integer code = position;
    Integer tagRecord = 0;
    const bool walking = CurrentTag && (position == grNext || position == grPrior) && !SharedMode();
    if (!walking)
        DropWalkAhead();
    {
        TScopeExit restoreReadAhead([&] { SetReadAhead(readAhead); });
        for (;;) {
            Integer target = code;
            if (CurrentTag && code < 0) {
                SetReadAhead(false);
                for (;;) {
                    // A walk needs only the record of each entry it comes to.
                    target = walking ? CurrentTag->StepRecord(code) : CurrentTag->Move(code);
                    AtEOF = CurrentTag->AtEnd;
                    AtBOF = CurrentTag->AtTop;
                    if (target == 0 || !FilterActive || FilterSet->Test(target))
                        break;
                    code = retry;
                }
                tagRecord = target;
                if (target == 0)
                    break;
                if (walking)
                    ReadWalkAhead(position, target);
            } else if (FilterActive && code < 0) {
                target = NextFilterRecord(code);
                if (target == 0) {
                    // The current record is looked for upward from itself.
                    const bool upward = code == grFirst || code == grNext || code == grCurrent;
                    if (FilterSet->HighestBit() < 0)
                        AtEOF = AtBOF = true;
                    else
                        (upward ? AtEOF : AtBOF) = true;
                    break;
                }
            }
            if (target == 0 || target > RecordCount) {
                if (target > RecordCount)
                    RefreshHeader();
                if (target == 0 || target > RecordCount) {
                    BlankRecord();
                    AtEOF = target != 0;
                    break;
                }
            }
            JQO_dBaseFld::GotoRecord(target);
            if (AtEOF || AtBOF || position > 0)
                break;
            if ((!IsDeleted() || UseDeleted) && RecordAccepted())
                break;
            code = retry;
        }
    }
    Positioned = !AtEOF && !AtBOF;
    // At an end the tag stays past its last entry (before its first): put
    // back on the record last read, as it would be to answer OutOfOrder, a
    // step the other way would pass over that record.
    if (CurrentTag && Positioned && RecordNumber != tagRecord)
        OutOfOrder = CurrentTag->CurrentRecord(RecordNumber) != RecordNumber;
    if (LockProtocol == lpClipLock)
        UnlockIndexes();
}

void JQO_dBHandler::Skip(Integer count)
{
    if (count == 0) {
        GotoRecord(grCurrent);
        return;
    }
    if (FilterSwitchedOn || !UseDeleted) {
        for (Integer i = 0; i < std::abs(count); ++i) {
            GotoRecord(count > 0 ? grNext : grPrior);
            if (AtEOF || AtBOF)
                break;
        }
        return;
    }
    bool ranOff = false;
    Integer target = 0;
    if (CurrentTag) {
        if (CurrentTag->CurrentRecord(RecordNumber) == 0)
            CurrentTag->LoadRoot(1);
        for (Integer i = 0; i < std::abs(count); ++i) {
            if (CurrentTag->Move(count > 0 ? mvNext : mvPrior) == 0) {
                CurrentTag->Move(count > 0 ? mvBottom : mvTop);
                ranOff = true;
                break;
            }
        }
        target = CurrentTag->CurrentKey.EntryLink;
        JQobjIndexTag* tag = CurrentTag;
        CurrentTag = nullptr; // read by number with the tag detached
        {
            TScopeExit reattachTag([&] { CurrentTag = tag; });
            if (target > 0)
                JQO_dBaseFld::GotoRecord(target);
        }
    } else {
        target = RecordNumber + count;
        if (target > RecordCount || target < 1) {
            target = std::clamp<Integer>(target, 1, std::max<Integer>(RecordCount, 1));
            ranOff = true;
        }
        if (RecordCount > 0)
            JQO_dBaseFld::GotoRecord(target);
    }
    AtEOF = ranOff && count > 0;
    AtBOF = ranOff && count < 0;
    Positioned = !ranOff;
}

// --- Tags ------------------------------------------------------------------------------------------

Integer JQO_dBHandler::SelectTag(const String& name, bool keepPosition)
{
    const String wanted = UpperCaseLocale(Trim(name));
    if (!wanted.empty())
        DeferIndexUpkeep(false);
    if (wanted.empty()) {
        if (CurrentTag) {
            CurrentTag->SetRange(nullptr, false, false, false, nullptr);
            CurrentTag->Release();
        }
        CurrentTag = nullptr;
        CurrentTagName.clear();
        SetReadAhead(true);
        if (!keepPosition)
            GotoRecord(grFirst);
        return 0;
    }
    JQobjIndexTag* found = nullptr;
    Integer place = 0;
    for (int i = 1; i <= MaxIndexFiles && !found; ++i)
        if (JQobjIndexFile* file = IndexFileAt(i))
            if ((found = file->TagByName(wanted)) != nullptr)
                place = i;
    if (!found)
        throw EPelmiraError(Format(jq6_cnst::SCannotFindTag, name));
    if (CurrentTag) {
        CurrentTag->SetRange(nullptr, false, false, false, nullptr);
        CurrentTag->Release();
    }
    SetReadAhead(false);
    CurrentTag = found;
    CurrentTagName = wanted.substr(0, 16);
    found->LoadRoot(1);
    if (keepPosition && RecordNumber > 0 && RecordNumber <= RecordCount) {
        GotoRecord(RecordNumber);
        if (!OutOfOrder)
            return place;
    }
    GotoRecord(grFirst);
    return place;
}

bool JQO_dBHandler::SetRange(const String& low, const String& high, bool partial, bool highInclusive,
                             bool lowInclusive)
{
    if (!CurrentTag)
        return false;
    TjqVariant lowKey, highKey;
    lowKey.SetString(low);
    highKey.SetString(high);
    const bool changed = CurrentTag->SetRange(&lowKey, lowInclusive, partial, highInclusive, &highKey);
    if (changed) {
        GotoRecord(grFirst);
        if (AtBOF)
            BlankRecord();
    }
    return changed;
}

bool JQO_dBHandler::KeyMatches(const String& key)
{
    JQobjIndexKeyData& wanted = *seekKey_;
    wanted.SetRaw(reinterpret_cast<const Byte*>(key.data()), static_cast<Integer>(std::min<std::size_t>(key.size(), 256)),
                  kvCharacter);
    CurrentTag->ToIndexForm(&wanted, true);
    CurrentTag->SettleCurrentKey();
    return CurrentTag->CompareKeys(&wanted, &CurrentTag->CurrentKey, ExactMatch ? -1 : 0) == 0;
}

bool JQO_dBHandler::SeekKey(const String& key)
{
    Found = false;
    if (RecordCount == 0)
        RefreshHeader();
    if (RecordCount == 0)
        return false;
    if (LockProtocol == lpClipLock)
        LockIndexes();
    {
        TScopeExit clipUnlock([&] {
            if (LockProtocol == lpClipLock)
                UnlockIndexes();
        });
        if (!CurrentTag) {
            GotoRecord(grLast);
            AtEOF = true;
        } else {
            JQobjIndexKeyData& wanted = *seekKey_;
            wanted.SetRaw(reinterpret_cast<const Byte*>(key.data()),
                          static_cast<Integer>(std::min<std::size_t>(key.size(), 256)), kvCharacter);
            wanted.EntryLink = AnyRecord;
            const Integer record = CurrentTag->Seek(&wanted);
            if (record <= 0) {
                if (CurrentTag->AtEnd || !SoftSeek) {
                    GotoRecord(grLast);
                    AtEOF = true;
                } else {
                    const Integer next = CurrentTag->Move(mvCurrent);
                    if (next > 0)
                        GotoRecord(next);
                    else
                        GotoRecord(grLast), AtEOF = true;
                }
            } else {
                GotoRecord(record);
                while ((!RecordAccepted() || (IsDeleted() && !UseDeleted)) && !AtEOF)
                    Skip(1);
                if (!AtEOF)
                    Found = KeyMatches(key);
                if (!Found && !SoftSeek) {
                    GotoRecord(grLast);
                    AtEOF = true;
                }
            }
        }
    }
    return Found;
}

Integer JQO_dBHandler::SeekKeyRecord(const String& key)
{
    Found = false;
    if (RecordCount == 0)
        RefreshHeader();
    if (RecordCount == 0 || !CurrentTag)
        return 0;
    if (LockProtocol == lpClipLock)
        LockIndexes();
    TScopeExit clipUnlock([&] {
        if (LockProtocol == lpClipLock)
            UnlockIndexes();
    });
    JQobjIndexKeyData& wanted = *seekKey_;
    wanted.SetRaw(reinterpret_cast<const Byte*>(key.data()), static_cast<Integer>(std::min<std::size_t>(key.size(), 256)),
                  kvCharacter);
    wanted.EntryLink = AnyRecord;
    const Integer record = CurrentTag->Seek(&wanted);
    Found = record > 0 && record <= RecordCount && KeyMatches(key);
    return Found ? record : 0;
}

bool JQO_dBHandler::ShowsEveryRecord()
{
    // Another writer may delete records or append ones the count misses.
    if (FilterActive || SharedMode())
        return false;
    if (UseDeleted)
        return true;
    if (Encrypted || RecordLength <= 0)
        return false;
    // A piece of a quarter megabyte costs hardly more a byte than larger
    // ones, and the platform's heap keeps a block that size for the next
    // use where it gives a larger one back to the system, whose pages then
    // fault in again. Read over whole, so not cleared first.
    const Integer perPiece = std::max<Integer>(1, (1 << 18) / RecordLength);
    const std::unique_ptr<Byte[]> piece(new Byte[static_cast<std::size_t>(perPiece) *
                                                 static_cast<std::size_t>(RecordLength)]);
    for (Integer first = 1; first <= RecordCount; first += perPiece) {
        const Integer count = std::min(perPiece, RecordCount - first + 1);
        const Integer length = count * RecordLength;
        if (JQO_dBaseFld::ReadAt(static_cast<Integer>(RecordOffset(first)), piece.get(), length) < length)
            return false;
        for (Integer n = 0; n < count; ++n)
            if (piece[static_cast<std::size_t>(n) * static_cast<std::size_t>(RecordLength)] != ' ')
                return false;
    }
    return true;
}

void JQO_dBHandler::RewriteRecords(const std::vector<Integer>& records, const std::function<void()>& change)
{
    // A number outside the table would append the image or move by code.
    for (Integer record : records)
        if (record < 1 || record > RecordCount)
            RaiseRecordNotInTable(record);
    const auto rewrite = [&](Integer record) {
        GotoRecord(record);
        change();
        WriteRecordAt(record);
    };
    // Others may write between a piece's records, an enciphered image is
    // not the file's, an automatic flush must find each record written, and
    // a table that cannot be written is to fail before any key changes.
    if (SharedMode() || !ReadWrite() || Encrypted || AutoFlush || RecordLength <= 0 ||
        !std::is_sorted(records.begin(), records.end())) {
        for (Integer record : records)
            rewrite(record);
        return;
    }
    // Records closer than this share a piece: a system call each way costs
    // more than reading and writing back that many bytes between them.
    constexpr Int64 gap = 24 * 1024;
    constexpr Int64 pieceLimit = 256 * 1024;
    // The header tells of changes before any key of them reaches a tag.
    if (!records.empty())
        MarkChanges();
    for (std::size_t i = 0; i < records.size();) {
        const Int64 start = RecordOffset(records[i]);
        const std::size_t j = NearRecordsEnd(records, i, gap, pieceLimit);
        const auto length = static_cast<Integer>(RecordOffset(records[j - 1]) + RecordLength - start);
        rewritePiece_.resize(static_cast<std::size_t>(length));
        if (JQO_dBaseFld::ReadAt(static_cast<Integer>(start), rewritePiece_.data(), length) < length) {
            // The file ends short of the count: each record the usual way.
            for (; i < j; ++i)
                rewrite(records[i]);
            continue;
        }
        rewriteStart_ = start;
        rewriteEnd_ = start + length;
        // The records written into the piece have their keys in already:
        // it goes to the file however the rest ends.
        TScopeExit writePiece([&] {
            rewriteStart_ = rewriteEnd_ = -1;
            try {
                JQO_dBaseFld::WriteAt(static_cast<Integer>(start), rewritePiece_.data(), length);
            } catch (const Exception&) {
                // the first error is the one the caller hears of
            }
        });
        for (; i < j; ++i)
            rewrite(records[i]);
        writePiece.Dismiss();
        rewriteStart_ = rewriteEnd_ = -1;
        JQO_dBaseFld::WriteAt(static_cast<Integer>(start), rewritePiece_.data(), length);
    }
    std::vector<Byte>().swap(rewritePiece_);
}

Integer JQO_dBHandler::FindKeyInTag(const String& key, const String& tagName)
{
    DeferIndexUpkeep(false);
    for (int i = 1; i <= MaxIndexFiles; ++i) {
        JQobjIndexFile* file = IndexFileAt(i);
        JQobjIndexTag* tag = file ? file->TagByName(Trim(tagName)) : nullptr;
        if (!tag)
            continue;
        JQobjIndexKeyData wanted(256);
        wanted.SetString(key.substr(0, 256));
        wanted.EntryLink = AnyRecord;
        const bool wasLoaded = tag->Root != nullptr;
        // Whole keys only, whatever the table's seeks match.
        const bool exact = ExactMatch;
        ExactMatch = true;
        Integer record = 0;
        {
            TScopeExit restoreExact([&] { ExactMatch = exact; });
            record = tag->FindKeepingPosition(&wanted);
        }
        if (!wasLoaded)
            tag->Release();
        return record;
    }
    return -1;
}

// --- Reindex and zap --------------------------------------------------------------------------

void JQO_dBHandler::Reindex()
{
    const String remembered = CurrentTagName;
    SelectTag(String(), true);
    const bool any = std::any_of(IndexFiles.begin(), IndexFiles.end(), [](const auto& file) { return !!file; });
    const auto rebuild = [&] {
        const bool readAhead = ReadAhead;
        TableState = tsReindexing;
        SetReadAhead(true);
        TScopeExit browsing([&] {
            TableState = tsBrowsing;
            SetReadAhead(readAhead);
        });
        TScopeExit failed([this] { IndexesFailed(); });
        for (auto& file : IndexFiles)
            if (file)
                file->Reindex();
        failed.Dismiss();
    };
    // Index files rewritten in place: a program stopped halfway leaves the
    // table's flag set, and so does a rebuild that fails. Shared, others
    // wait meanwhile: every file's whole-file lock and the header lock are
    // held with the flag up until every file is rebuilt.
    if (any && SharedMode() && ReadWrite()) {
        WithRebuildLocks([&] { WithSharedChangesMarked(rebuild); });
    } else {
        if (any)
            MarkChanges();
        rebuild();
    }
    SelectTag(remembered, false);
}

void JQO_dBHandler::WithRebuildLocks(const std::function<void()>& work)
{
    WithLocksAllAtOnce([](JQobjIndexFile& file) { return file.DiskFile->LockWholeFile(); }, true, work);
}

void JQO_dBHandler::WithLocksAllAtOnce(const std::function<bool(JQobjIndexFile&)>& tryIndexLock, bool header,
                                       const std::function<void()>& work)
{
    // Taken all at once, or let go and tried again, for as long as a writer
    // waits for a lock: whatever order another writer takes its index locks
    // and the header lock in (the header held first under a table lock,
    // the index locks first by other programs), this one never holds a
    // lock it needs while waiting for one it holds. The header goes first
    // on the way out, so that one waiting for an index lock finds the
    // header free at its single attempt.
    for (int attempt = 1;; ++attempt) {
        std::vector<JQO_DiskFile*> locked;
        const auto unlockAll = [&] {
            for (JQO_DiskFile* disk : locked)
                disk->Unlock();
            locked.clear();
        };
        TScopeExit unlock(unlockAll);
        String refused;
        for (auto& file : IndexFiles) {
            if (!file)
                continue;
            if (!tryIndexLock(*file)) {
                refused = file->DiskFile->FileName();
                break;
            }
            if (file->DiskFile->SharedMode())
                locked.push_back(file->DiskFile.get());
        }
        bool nested = false;
        if (refused.empty() && header && !TryLockHeaderForAppend(nested))
            refused = FileName();
        if (refused.empty()) {
            TScopeExit releaseHeader([&] {
                if (header)
                    ReleaseHeaderForAppend(nested);
            });
            work();
            return;
        }
        if (attempt >= LockWaitMs / LockRetryMs)
            throw EPelmiraError(Format(jq6_cnst::SCanNotLock, refused));
        unlockAll();
        SleepMs(LockRetryMs);
    }
}

void JQO_dBHandler::DeferIndexUpkeep(bool on)
{
    if (on == upkeepDeferred_ || (on && SharedMode()))
        return;
    if (on) {
        SelectTag(String(), true);
        upkeepDeferred_ = true;
        return;
    }
    // Off before the rebuild: a failing one leaves the tags to be rebuilt
    // by hand (Reindex) rather than the table without index upkeep, and
    // the table's flag set (see Reindex).
    upkeepDeferred_ = false;
    Reindex();
}

void JQO_dBHandler::ReleaseCaches()
{
    DropWalkAhead();
    SetBlockCache(BlockCache());
    // As after a flush: the current tag's path is let go and found again.
    if (CurrentTag)
        CurrentTag->Release();
    for (auto& file : IndexFiles) {
        if (!file)
            continue;
        for (auto& tag : file->Tags) {
            tag->Release();
            tag->ForgetNodes();
        }
        file->FlushPages();
        file->DropPages();
    }
    if (CurrentTag) {
        CurrentTag->LoadRoot(1);
        OutOfOrder = CurrentTag->CurrentRecord(RecordNumber) != RecordNumber;
    }
}

void JQO_dBHandler::Zap()
{
    if (SharedMode())
        throw EPelmiraError(Format(jq6_cnst::SFullAccessRequired, "Zap", FileName()));
    if (HasMemoFile) {
        if (JQobjMemo* memo = OpenMemoFile())
            memo->Empty();
        MemoFile.reset();
    }
    RecordCount = 0;
    RecordNumber = 0;
    HeaderDirty = true;
    CacheStart = -1;
    const Byte end = 0x1A;
    WriteAt(HeaderLength, &end, 1);
    Truncate(HeaderLength + 1);
    WriteHeader();
    GotoRecord(grFirst);
    Reindex();
}

// --- Filters ---------------------------------------------------------------------------------------

bool JQO_dBHandler::EvaluateFilter()
{
    Variant value;
    FilterExpression->Evaluate(value);
    return FilterExpression->ResultType == jqtBoolean && value.AsBoolean();
}

template <class F>
void JQO_dBHandler::ScanRecords(F&& visit)
{
    const Integer former = RecordNumber;
    JQobjIndexTag* tag = CurrentTag;
    const bool readAhead = ReadAhead;
    const bool ranged = tag && tag->RangeActive();
    if (!ranged) {
        CurrentTag = nullptr;
        SetReadAhead(true);
    }
    auto restore = [&] {
        CurrentTag = tag;
        SetReadAhead(readAhead);
    };
    {
        TScopeExit restoreScan([&] { restore(); });
        if (ranged) {
            for (Integer r = tag->Move(mvTop); r != 0; r = tag->Move(mvNext)) {
                JQO_dBaseFld::GotoRecord(r);
                if (!visit())
                    break;
            }
        } else {
            for (Integer r = 1; r <= RecordCount; ++r) {
                JQO_dBaseFld::GotoRecord(r);
                if (!visit())
                    break;
            }
        }
    }
    if (former > 0 && former <= RecordCount) {
        JQO_dBaseFld::GotoRecord(former);
        if (CurrentTag)
            CurrentTag->CurrentRecord(former);
    } else {
        BlankRecord();
    }
}

void JQO_dBHandler::SetFilterExpression(const String& text, bool caseInsensitive, bool partial)
{
    FilterActive = false;
    if (!FilterSet)
        FilterSet = std::make_unique<TjqHugeSet>();
    if (Trim(text).empty()) {
        FilterExpression.reset();
        FilterText.clear();
        SetFilterActive(FilterSwitchedOn);
        return;
    }
    if (!FilterExpression) {
        FilterExpression = std::make_unique<TjqExpHandler>(ExpressionLink.get());
        FilterExpression->Source = FileName(); // named by its refusals
    }
    if (text != FilterText || caseInsensitive != filterCaseInsensitive_ || partial != filterPartial_) {
        FilterText.clear(); // set again only once the text is known to be good
        FilterSet->ClearAll();
        FilterExpression->CaseInsensitive = caseInsensitive ? 1 : 0;
        FilterExpression->PartialMatch = partial ? 1 : 0;
        FilterExpression->SetExpression(text);
        Variant value;
        FilterExpression->Evaluate(value);
        if (FilterExpression->ResultType != jqtBoolean) {
            FilterExpression.reset();
            throw EPelmiraError(SFilterNotBoolean);
        }
        ScanRecords([this] {
            if (EvaluateFilter())
                FilterSet->Change(RecordNumber, boSet);
            return true;
        });
        FilterText = text;
        filterCaseInsensitive_ = caseInsensitive;
        filterPartial_ = partial;
    }
    SetFilterActive(FilterSwitchedOn);
}

void JQO_dBHandler::SetFilterActive(bool on)
{
    FilterSwitchedOn = on;
    FilterActive = on && FilterExpression && FilterExpression->OperandCount > 0;
}

void JQO_dBHandler::RebuildFilter()
{
    if (!FilterActive)
        return;
    FilterSet->ClearAll();
    FilterActive = false;
    const Integer former = RecordNumber;
    JQobjIndexTag* tag = CurrentTag;
    const bool readAhead = ReadAhead;
    if (!tag)
        SetReadAhead(true);
    {
        TScopeExit restoreFilter([&] {
            SetReadAhead(readAhead);
            SetFilterActive(true);
        });
        if (tag) {
            for (Integer r = tag->Move(mvTop); r != 0; r = tag->Move(mvNext)) {
                JQO_dBaseFld::GotoRecord(r);
                if (EvaluateFilter())
                    FilterSet->Change(r, boSet);
            }
        } else {
            for (Integer r = 1; r <= RecordCount; ++r) {
                JQO_dBaseFld::GotoRecord(r);
                if (EvaluateFilter())
                    FilterSet->Change(r, boSet);
            }
        }
    }
    if (former > 0 && former <= RecordCount)
        GotoRecord(former);
}

// --- Keys from values, locate ---------------------------------------------------------------------

String JQO_dBHandler::BuildSeekKey(const Variant& values, Integer highIndex, const String& keyExpression)
{
    // The expression is compiled once for a run of searches on one tag.
    if (!seekExpression_ || seekExpressionText_ != keyExpression) {
        seekExpression_.reset();
        auto compiled = std::make_unique<TjqExpHandler>(ExpressionLink.get(), false, keyExpression);
        seekFieldNames_ = compiled->ListNames(jqvkTableField);
        seekExpression_ = std::move(compiled);
        seekExpressionText_ = keyExpression;
    }
    TjqExpHandler& handler = *seekExpression_;
    const String& names = seekFieldNames_;
    String fieldList;
    std::size_t position = 0;
    for (Integer kept = 0; kept <= highIndex && position < names.size(); ++kept)
        fieldList += TakeFieldName(names, position) + ";";
    std::vector<Variant> texts;
    auto text = [](const Variant& v) -> Variant {
        switch (v.VarType()) {
        case varEmpty:
        case varNull:
        case varDispatch:
        case varUnknown:
        case varError:
        case varOleStr:
        case varInt64:
        case varUInt64: return Variant();
        case varBoolean: return String(v.AsBoolean() ? "T" : "F");
        default: return v.AsString();
        }
    };
    if (values.IsArray()) {
        const int low = VarArrayLowBound(values, 1);
        const int high = VarArrayHighBound(values, 1);
        for (int i = low; i <= high; ++i)
            texts.push_back(text(values.GetElement({i})));
    } else {
        texts.push_back(text(values));
    }
    std::vector<Byte> scratch(static_cast<std::size_t>(RecordLength) + 1, ' ');
    BuildRecord(scratch.data(), fieldList, VarArrayOf(texts));
    JQobjIndexKeyData key(256);
    CurrentBuffer = scratch.data();
    {
        TScopeExit restoreBuffer([&] { CurrentBuffer = RecordBuffer.data(); });
        handler.EvaluateKey(&key);
    }
    return key.AsString();
}

bool JQO_dBHandler::LocateRecord(const String& fields, const Variant& values, Integer startRecord, bool partial,
                                 bool caseInsensitive)
{
    GotoRecord(grFirst);
    if (!Positioned)
        return false;
    BuildRecord(CurrentBuffer, fields, values, true);
    const bool impossible = NoRecordHolds;
    JQobjIndexTag* chosen = nullptr;
    // Tags waiting for their rebuild hold old keys: the records are scanned.
    if (!upkeepDeferred_ && (!CurrentTag || !CurrentTag->RangeActive())) {
        String wanted;
        for (char c : UpperCase(fields))
            if (c != ' ')
                wanted += c;
        if (wanted.empty() || wanted.back() != ';')
            wanted += ';';
        auto qualifies = [&](JQobjIndexTag* tag) {
            return tag && tag->KeyFieldNames().substr(0, wanted.size()) == wanted;
        };
        if (qualifies(CurrentTag))
            chosen = CurrentTag;
        for (Integer n = 1; !chosen && TagByNumber(n); ++n)
            if (!TagByNumber(n)->HasFor && qualifies(TagByNumber(n)))
                chosen = TagByNumber(n);
    }
    // What the listed fields must show, taken from the image before any seek moves it.
    std::vector<Integer> numbers;
    std::size_t position = 0;
    while (position < fields.size()) {
        const String name = TakeFieldName(fields, position);
        if (!name.empty())
            numbers.push_back(FindField(name));
    }
    auto fold = [&](const String& s) {
        if (!caseInsensitive)
            return s;
        return TranslateOEM() ? AnsiToOemString(UpperCaseLocale(OemToAnsiString(s))) : UpperCaseLocale(s);
    };
    // A 0x30 table's binary numbers show no text of their value: they are
    // compared as the number, in a text that keeps every digit (a zero of
    // either sign as one; a currency as its whole count of ten-thousandths;
    // a date-time as its milliseconds, an empty one, zeros or blanks, as
    // no text).
    auto shown = [&](Integer f) -> String {
        switch (Version == 0x30 ? FieldTypeOf(f) : 0) {
        case 'B': {
            const double number = NumberByNumber(f);
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", number == 0 ? 0.0 : number);
            return text;
        }
        case 'I': return std::to_string(static_cast<Int64>(NumberByNumber(f)));
        case 'Y': return std::to_string(GetLESigned(CurrentBuffer + FieldOffset(f), 8));
        case 'T': {
            // Empty only when every byte is: a day's binary number may end
            // in zeros or blanks.
            const Byte* p = CurrentBuffer + FieldOffset(f);
            const Byte* const end = p + FieldWidth(f);
            const bool empty = std::all_of(p, end, [](Byte b) { return b == 0; }) ||
                               std::all_of(p, end, [](Byte b) { return b == ' '; });
            return empty ? String() : std::to_string(static_cast<Int64>(NumberByNumber(f)));
        }
        default: return DisplayTextByNumber(f);
        }
    };
    // A memo field of the built record names no block: its text is the one
    // searched for, compared with the record's whole text as stored (a
    // plain memo reads for display only up to a limit).
    std::vector<String> wanted;
    std::vector<bool> memoText;
    for (Integer f : numbers) {
        const auto memo = std::find_if(SearchedMemoTexts.begin(), SearchedMemoTexts.end(),
                                       [&](const auto& searched) { return searched.first == f; });
        memoText.push_back(memo != SearchedMemoTexts.end());
        wanted.push_back(fold(memoText.back() ? memo->second : shown(f)));
    }
    auto matches = [&] {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            String have = fold(memoText[i] ? ReadStoredMemoText(numbers[i]) : shown(numbers[i]));
            if (partial && i + 1 == numbers.size())
                have = have.substr(0, wanted[i].size());
            if (have != wanted[i])
                return false;
        }
        return true;
    };
    JQobjIndexTag* const current = CurrentTag;
    Integer found = 0;
    // The index compares case-sensitively, so a locate that ignores case
    // scans; so does one for a memo text, which the built record, whose
    // key the seek would take, does not hold. A record the tag finds is
    // checked field by field: a tag that names more fields than the list,
    // or a partial value inside its key, could otherwise give a wrong
    // answer, and then the scan decides.
    if (chosen && startRecord == 0 && !caseInsensitive && !impossible && SearchedMemoTexts.empty()) {
        JQobjIndexKeyData key(256);
        bool ok = false;
        chosen->EvaluateKey(&key, ok);
        const bool exact = ExactMatch;
        const bool soft = SoftSeek;
        ExactMatch = !partial;
        SoftSeek = false;
        CurrentTag = chosen;
        auto restore = [&] {
            if (chosen != current)
                chosen->Release();
            CurrentTag = current;
            ExactMatch = exact;
            SoftSeek = soft;
        };
        {
            TScopeExit restoreSearch([&] { restore(); });
            if (SeekKey(key.AsString()) && matches())
                found = RecordNumber;
        }
    }
    if (found == 0) {
        // Even with nothing to find the scan runs once: it reads the
        // record back over the image built above. It passes over the
        // records a walk hides (deleted ones unless shown, and those the
        // filter refuses), as the seek above does: a locate answers a
        // record the cursor can stand on, the same with a tag or without.
        ScanRecords([&] {
            if (impossible)
                return false;
            if (RecordNumber <= startRecord || (IsDeleted() && !UseDeleted) || !RecordAccepted() || !matches())
                return true;
            found = RecordNumber;
            return false;
        });
    }
    if (found > 0)
        GotoRecord(found);
    return found > 0;
}

// --- Password ------------------------------------------------------------------------------------

void JQO_dBHandler::SetPassword(const String& password)
{
    if (SharedMode())
        throw EPelmiraError(Format(jq6_cnst::SFullAccessRequired, "SetPassword", FileName()));
    DeferIndexUpkeep(false);
    if ((Encrypted && ReadPassword == password) || (!Encrypted && password.empty()))
        return;
    const String oldKey = Encrypted ? ReadPassword : String();
    JQobjMemo* memo = HasMemoFile ? OpenMemoFile() : nullptr;
    // What the indexes keep in memory goes out under the old key first:
    // re-enciphering reads the files as they are on disk.
    for (auto& file : IndexFiles)
        if (file)
            file->SaveAll();
    // Records a walk read ahead are the old cipher's bytes and the rewrite
    // below goes past them: the record stood on is read again afterwards.
    DropWalkAhead();
    const Byte state = TableState;
    const Integer former = RecordNumber;
    JQobjIndexTag* tag = CurrentTag;
    const bool readAhead = ReadAhead;
    const bool encrypted = Encrypted;
    const String readPassword = ReadPassword;
    const String writePassword = WritePassword;
    TableState = tsChangingPassword;
    CurrentTag = nullptr;
    SetReadAhead(true);
    // A table whose records did not all take the new key keeps its old
    // state, as the rewrite below leaves it on disk.
    TScopeExit restore([&] {
        CurrentTag = tag;
        SetReadAhead(readAhead);
        TableState = state;
        Encrypted = encrypted;
        ReadPassword = readPassword;
        WritePassword = writePassword;
        if (memo) {
            memo->ReadPassword = oldKey;
            memo->WritePassword = oldKey;
        }
        CacheStart = -1;
        try {
            if (former > 0 && former <= RecordCount)
                JQO_dBaseFld::GotoRecord(former);
        } catch (...) {
            // the caller hears of the first error
        }
    });
    const auto readRecord = [&](Integer n, const String& key) {
        if (JQO_DiskFile::ReadAt(static_cast<Integer>(RecordOffset(n)), CurrentBuffer, RecordLength) < RecordLength)
            RaiseError(jq6_cnst::SReadError);
        Encipher(key, CurrentBuffer, CurrentBuffer, RecordLength, cdDecipher);
        RecordNumber = n;
    };
    const auto writeRecord = [&](Integer n, const String& key) {
        Encipher(key, CurrentBuffer, CipherBuffer.data(), RecordLength, cdEncipher);
        JQO_DiskFile::WriteAt(static_cast<Integer>(RecordOffset(n)), CipherBuffer.data(), RecordLength);
    };
    // The memo texts of the record read, whole as stored: a plain memo is
    // read for display only up to a limit, and what lies past it would be
    // lost.
    const auto readMemos = [&](const String& key) {
        std::vector<std::pair<Integer, String>> texts;
        if (!memo)
            return texts;
        memo->ReadPassword = key;
        for (const Integer f : MemoFields())
            if (const Integer block = MemoBlockIn(CurrentBuffer, f); block >= 1)
                texts.emplace_back(f, memo->ReadStoredText(block));
        return texts;
    };
    // Whatever can fail in reading fails here, before anything is written.
    for (Integer n = 1; n <= RecordCount; ++n) {
        readRecord(n, oldKey);
        readMemos(oldKey);
    }
    ReadPassword = oldKey;
    WritePassword = password;
    Encrypted = true;
    // Record n, read under key from, is written with its memos under key
    // to. A write that fails leaves the record and the memos written for it
    // under from again, as far as that can be written.
    const auto rekey = [&](Integer n, const String& from, const String& to) {
        readRecord(n, from);
        const std::vector<std::pair<Integer, String>> texts = readMemos(from);
        std::size_t written = 0;
        try {
            if (memo)
                memo->WritePassword = to;
            for (; written < texts.size(); ++written)
                WriteMemoText(texts[written].first, texts[written].second);
            writeRecord(n, to);
        } catch (...) {
            try {
                if (memo) {
                    memo->ReadPassword = to;
                    memo->WritePassword = from;
                }
                for (std::size_t k = 0; k < written; ++k)
                    WriteMemoText(texts[k].first, texts[k].second);
                writeRecord(n, from);
            } catch (...) {
                // the caller hears of the first error
            }
            throw;
        }
    };
    const auto writeDescriptors = [&](const String& key) {
        std::vector<Byte> descriptors = Descriptors;
        Encipher(key, descriptors.data(), descriptors.data(), static_cast<int>(descriptors.size()), cdEncipher);
        JQO_DiskFile::WriteAt(HeaderSize, descriptors.data(), static_cast<Integer>(descriptors.size()));
    };
    Integer done = 0;
    try {
        for (Integer n = 1; n <= RecordCount; ++n) {
            rekey(n, oldKey, password);
            done = n;
        }
        writeDescriptors(password);
    } catch (...) {
        // Back under the old key, so that the table reads as it did; a
        // record that cannot be written back does not stop the others.
        for (Integer n = 1; n <= done; ++n) {
            try {
                rekey(n, password, oldKey);
            } catch (...) {
                // the caller hears of the first error
            }
        }
        try {
            writeDescriptors(oldKey);
        } catch (...) {
            // the caller hears of the first error
        }
        throw;
    }
    // The table is under the new key now, whatever becomes of an index
    // file (which can be rebuilt from the table).
    std::exception_ptr indexFailure;
    for (auto& file : IndexFiles) {
        if (!file)
            continue;
        try {
            file->ReEncrypt();
        } catch (...) {
            if (!indexFailure)
                indexFailure = std::current_exception();
        }
    }
    restore.Dismiss();
    CurrentTag = tag;
    SetReadAhead(readAhead);
    TableState = state;
    ReadPassword = password;
    Encrypted = !password.empty();
    if (memo) {
        memo->ReadPassword = password;
        memo->WritePassword = password;
    }
    HeaderDirty = true;
    WriteHeader();
    CacheStart = -1;
    if (indexFailure)
        std::rethrow_exception(indexFailure);
    if (former > 0 && former <= RecordCount)
        JQO_dBaseFld::GotoRecord(former);
}
