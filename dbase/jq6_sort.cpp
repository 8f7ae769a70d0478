#include "dbase/jq6_sort.h"

#include <algorithm>
#include <cstring>
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_disk.h"
#include "dbase/jq6_glbl.h"

namespace {

constexpr Byte kBinary = 0x10;
constexpr Byte kCharacter = 0x20;
constexpr Byte kNumeric = 0x30;
constexpr Byte kDate = 0x40;

// The 8 bytes of a key from `from` on as one number, most significant
// first, zeros past its length: unequal, they order two keys that agree
// before `from` as comparing them byte by byte would.
UInt64 EightBytesFrom(const Byte* key, Integer length, Integer from)
{
    if (from + 8 <= length)
        return GetBE(key + from, 8);
    UInt64 bytes = 0;
    for (Integer k = from; k < from + 8; ++k)
        bytes = (bytes << 8) | (k < length ? key[k] : 0);
    return bytes;
}

[[noreturn]] void RaiseKeyLength(Integer maximum, Integer actual)
{
    throw EPelmiraError(Format(jq6_cnst::SSortKeyLength, maximum, actual));
}

} // namespace

// --- TjqPageCollection --------------------------------------------------------

void TjqPageCollection::AddEntry(Byte kind, const Byte* bytes, Integer total)
{
    // Shared prefix with the entry before, within this page only: a page
    // must decode on its own.
    Integer shared = 0;
    if (writePosition_ > 0)
        shared = FirstDifference(bytes, lastWritten_, std::min(total, lastLength_));
    Integer suffix = total - shared;
    if (Pages.empty() || writePosition_ + total + 3 > PageSize - 1) {
        Pages.push_back(Sort->NewPage());
        writePosition_ = 0;
        shared = 0;
        suffix = total;
    }
    Byte* page = Pages.back().get();
    page[writePosition_] = kind;
    page[writePosition_ + 1] = static_cast<Byte>(total);
    page[writePosition_ + 2] = static_cast<Byte>(suffix);
    CopyKeyBytes(page + writePosition_ + 3, bytes + shared, suffix);
    writePosition_ += 3 + suffix;
    page[writePosition_] = 0; // page end, overwritten by the next entry
    lastWritten_ = bytes;
    lastLength_ = total;
}

void TjqPageCollection::Spill()
{
    if (!spilledAt_.empty() || Pages.empty())
        return;
    // The pages go out several at a time, and come back so (PageAt): under
    // the platform a system call costs as much as copying tens of kilobytes.
    spilledAt_.reserve(Pages.size());
    const std::size_t group = std::min<std::size_t>(Pages.size(), SpillGroup);
    std::vector<Byte>& buffer = Sort->spillBuffer_;
    if (buffer.size() < group * PageSize)
        buffer.resize(group * PageSize);
    for (std::size_t first = 0; first < Pages.size(); first += group) {
        const std::size_t n = std::min(group, Pages.size() - first);
        for (std::size_t k = 0; k < n; ++k) {
            std::memcpy(buffer.data() + k * PageSize, Pages[first + k].get(), PageSize);
            Sort->sparePages_.push_back(std::move(Pages[first + k]));
        }
        const Int64 at = Sort->AppendToSpill(buffer.data(), static_cast<Integer>(n * PageSize));
        for (std::size_t k = 0; k < n; ++k)
            spilledAt_.push_back(at + static_cast<Int64>(k * PageSize));
    }
    Pages.clear();
}

const Byte* TjqPageCollection::PageAt(Integer index)
{
    if (spilledAt_.empty())
        return Pages[static_cast<std::size_t>(index)].get();
    if (readIndex_ < 0 || index < readIndex_ || index >= readIndex_ + readCount_) {
        if (!readPage_)
            readPage_ = std::make_unique<Byte[]>(ReadGroup * PageSize);
        // The pages that follow in the file come with it.
        Integer count = 1;
        const auto first = static_cast<std::size_t>(index);
        while (count < ReadGroup && index + count < PageCount() &&
               spilledAt_[first + static_cast<std::size_t>(count)] == spilledAt_[first] + Int64{count} * PageSize)
            ++count;
        Sort->ReadFromSpill(spilledAt_[first], readPage_.get(), count * PageSize);
        readIndex_ = index;
        readCount_ = count;
    }
    return readPage_.get() + static_cast<std::size_t>(index - readIndex_) * PageSize;
}

bool TjqPageCollection::Advance()
{
    if (PagePosition < 0) {
        if (PageIndex != 0 || PageCount() == 0)
            return false;
        PagePosition = 0;
        page_ = PageAt(0);
    }
    for (;;) {
        const Byte* at = page_ + PagePosition;
        if (PagePosition < PageSize - 3 && at[0] != 0) {
            // The merge reads many runs in turn, each out of its own
            // buffer: what follows is asked for before it is needed.
            __builtin_prefetch(at + 192);
            const Integer total = at[1];
            const Integer suffix = at[2];
            ReadEntry[0] = at[0];
            CopyKeyBytes(ReadEntry + 1 + (total - suffix), at + 3, suffix);
            ReadLength = total;
            PagePosition += 3 + suffix;
            // Bytes past what every key shares, as one number for the merge.
            Head = EightBytesFrom(ReadEntry + 1, total - 4, Sort->mergeFrom_);
            return true;
        }
        if (++PageIndex >= PageCount()) {
            PagePosition = -1;
            page_ = nullptr;
            Pages.clear();
            spilledAt_.clear();
            readPage_.reset();
            readIndex_ = -1;
            return false;
        }
        // Pages already merged are of no further use.
        if (spilledAt_.empty())
            Pages[static_cast<std::size_t>(PageIndex - 1)].reset();
        PagePosition = 0;
        page_ = PageAt(PageIndex);
    }
}

// --- TjqSort ----------------------------------------------------------------------

TjqSort::TjqSort(Integer maxKeyLength, const Byte* collationTable, bool ascending, bool unique)
    : UniqueKeys(unique), AscendingOrder(ascending), MaxKeyLength(maxKeyLength), CollationTable(collationTable)
{
    if (maxKeyLength > MaxSortKey || maxKeyLength < 1)
        RaiseKeyLength(MaxSortKey, maxKeyLength);
    ArenaBlocks.resize(BlockSize);
}

TjqSort::~TjqSort()
{
    if (!spill_)
        return;
    // Emptied here before the close deletes it: the platform removes a
    // file of many pages far faster cut short by its writer than dropped
    // whole at the deletion (tens of milliseconds for a million keys).
    // Nothing is lost if it fails: the close deletes the file anyway.
    const HANDLE h = static_cast<HANDLE>(spill_);
    LARGE_INTEGER start{};
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
        SetEndOfFile(h);
    CloseHandle(h); // deleted on close
}

void TjqSort::RaiseSpillError(const char* message, Cardinal code) const
{
    throw EPelmiraError(Format(message, spillName_) + ": " + SysErrorMessage(code));
}

Int64 TjqSort::AppendToSpill(const Byte* bytes, Integer count)
{
    if (!spill_) {
        const String folder = GetTempDirectory();
        char name[MAX_PATH + 1] = {};
        if (!GetTempFileNameA(folder.c_str(), "jqs", 0, name)) {
            spillName_ = folder;
            RaiseSpillError(jq6_cnst::SCreateError, GetLastError());
        }
        spillName_ = name;
        // Only this sort uses it, and the system removes it when the handle
        // goes, however the program ends.
        const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            DeleteFileA(name);
            RaiseSpillError(jq6_cnst::SCreateError, code);
        }
        spill_ = h;
    }
    // Runs are all written before any is read back, so the file pointer
    // stands at the end: a plain write, where one given its offset takes a
    // far slower road through the emulator. Only after a read or a failed
    // write is the pointer put back at the end first.
    if (spillPointer_ != spillEnd_) {
        LARGE_INTEGER end;
        end.QuadPart = spillEnd_;
        if (!SetFilePointerEx(static_cast<HANDLE>(spill_), end, nullptr, FILE_BEGIN))
            RaiseSpillError(jq6_cnst::SWriteError, GetLastError());
    }
    spillPointer_ = -1; // known again once the write is whole
    DWORD put = 0;
    if (!WriteFile(static_cast<HANDLE>(spill_), bytes, static_cast<DWORD>(count), &put, nullptr))
        RaiseSpillError(jq6_cnst::SWriteError, GetLastError());
    if (put != static_cast<DWORD>(count))
        RaiseSpillError(jq6_cnst::SWriteError, ERROR_DISK_FULL); // a short write is a full disk
    const Int64 offset = spillEnd_;
    spillEnd_ += count;
    spillPointer_ = spillEnd_;
    return offset;
}

void TjqSort::ReadFromSpill(Int64 offset, Byte* bytes, Integer count)
{
    spillPointer_ = -1; // a read moves the file pointer
    SetLastError(0);
    const Integer got = ReadHandleAt(spill_, offset, bytes, count);
    if (got < 0) {
        // The road that reads at an offset sets no last error.
        const DWORD code = GetLastError();
        RaiseSpillError(jq6_cnst::SReadError, code ? code : ERROR_READ_FAULT);
    }
    if (got != count)
        RaiseSpillError(jq6_cnst::SReadError, ERROR_HANDLE_EOF);
}

int TjqSort::CompareEntries(const Byte* a, Integer lengthA, const Byte* b, Integer lengthB) const
{
    // a[0] and b[0] are the kind markers; the key bytes follow, then 4 record-number bytes.
    const Integer keyA = lengthA - 4;
    const Integer keyB = lengthB - 4;
    const Byte* table = (a[0] == kCharacter && CollationTable) ? CollationTable : nullptr;
    const Integer n = std::min(keyA, keyB);
    int r = 0;
    if (!table) {
        const Integer i = FirstDifference(a + 1, b + 1, n);
        if (i < n)
            r = a[1 + i] < b[1 + i] ? -1 : 1;
    }
    for (Integer i = 0; table && i < n && r == 0; ++i) {
        const Byte x = table ? table[a[1 + i]] : a[1 + i];
        const Byte y = table ? table[b[1 + i]] : b[1 + i];
        if (x != y)
            r = x < y ? -1 : 1;
    }
    if (r == 0 && keyA != keyB)
        r = keyA < keyB ? -1 : 1;
    if (r == 0) {
        const Cardinal x = GetBE32(a + 1 + keyA);
        const Cardinal y = GetBE32(b + 1 + keyB);
        r = x < y ? -1 : (x > y ? 1 : 0);
    }
    return AscendingOrder ? r : -r;
}

void TjqSort::AddKey(const TjqVariant* key, Integer recordNumber)
{
    if (!Accepting)
        throw EPelmiraError(jq6_cnst::SSortKeysAfterRetrieval);
    Byte kind = 0;
    Integer length = 0;
    switch (key->Kind) {
    case kvCharacter:
        kind = kCharacter;
        length = key->Size;
        while (length > 0 && key->Data[length - 1] == ' ')
            --length;
        break;
    case kvNumeric: kind = kNumeric; length = 8; break;
    case kvDate: kind = kDate; length = 4; break;
    case kvBinary: kind = kBinary; length = key->Size; break;
    default: throw EPelmiraError(jq6_cnst::SVariantCannotBeSorted);
    }
    if (length > MaxKeyLength && kind != kDate)
        RaiseKeyLength(MaxKeyLength, length);
    const Integer total = length + 4;
    const Integer need = 2 + total + static_cast<Integer>(sizeof(Integer));
    if (BlockUsed + static_cast<Integer>(entries_.size() * sizeof(Integer)) + need > BlockSize * MaxBlocks)
        WriteRun();
    // The entry is written where it stays: no copy of it on the way.
    // Past its first block the arena goes straight to its bound (a run is
    // written before it would need more): growing it by doubling touched
    // twice the memory and copied it, and memory first touched costs far
    // more under the platform than its use.
    if (static_cast<Integer>(ArenaBlocks.size()) < BlockUsed + 2 + total)
        ArenaBlocks.resize(static_cast<std::size_t>(BlockSize * MaxBlocks));
    Byte* at = ArenaBlocks.data() + BlockUsed;
    at[0] = static_cast<Byte>(total);
    at[1] = kind;
    // The entry's slot is the EncodeBuffer: the key is encoded, with its
    // record number, straight into the arena where it stays.
    Byte* encoded = at + 2;
    switch (kind) {
    case kNumeric: {
        // All 8 bytes are kept: a value cut of its trailing bytes could
        // become a prefix of another and then order by its record number.
        double x = key->AsFloat();
        UInt64 bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits = (bits >> 63) ? ~bits : (bits | (UInt64(1) << 63));
        for (int i = 0; i < 8; ++i)
            encoded[i] = static_cast<Byte>(bits >> (8 * (7 - i)));
        break;
    }
    case kDate: PutBE32(encoded, static_cast<Cardinal>(key->AsDate())); break;
    default:
        if (length > 0)
            CopyKeyBytes(encoded, key->Data, length);
        break;
    }
    PutBE32(encoded + length, static_cast<Cardinal>(recordNumber));
    if (sharedLength_ < 0) {
        std::memcpy(firstKey_, encoded, static_cast<std::size_t>(length));
        sharedLength_ = length;
    } else {
        sharedLength_ = FirstDifference(firstKey_, encoded, std::min(sharedLength_, length));
    }
    // The same for the keys of this run, while the key is at hand.
    runShared_ = entries_.empty()
                     ? length
                     : FirstDifference(ArenaBlocks.data() + entries_.front() + 1, encoded, std::min(runShared_, length));
    entries_.push_back(BlockUsed + 1); // the kind byte; the total is the byte before
    BlockUsed += 2 + total;
    ++KeyCount;
}

void TjqSort::WriteRun()
{
    if (entries_.empty())
        return;
    const Byte* base = ArenaBlocks.data();
    SortArena();
    CurrentRun = std::make_unique<TjqPageCollection>(this);
    TjqPageCollection* run = CurrentRun.get();
    // In key order the entries lie all over the arena: the ones a few
    // places on are asked for while this one is written.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 8 < count) {
            const Byte* ahead = base + entries_[i + 8] - 1;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 48);
        }
        const Integer at = entries_[i];
        run->AddEntry(base[at], base + at + 1, base[at - 1]);
    }
    const Integer bytes = static_cast<Integer>(run->Pages.size()) * TjqPageCollection::PageSize;
    if (runBytesInMemory_ + bytes > RunMemory) {
        run->Spill();
        ++spilledRuns_;
    } else {
        runBytesInMemory_ += bytes;
    }
    Runs.push_back(std::move(CurrentRun));
    BlockUsed = 0;
    entries_.clear();
}

std::unique_ptr<Byte[]> TjqSort::NewPage()
{
    if (sparePages_.empty())
        return std::make_unique<Byte[]>(TjqPageCollection::PageSize);
    std::unique_ptr<Byte[]> page = std::move(sparePages_.back());
    sparePages_.pop_back();
    return page;
}

void TjqSort::SortArena()
{
    const Byte* base = ArenaBlocks.data();
    const auto compare = [&](Integer x, Integer y) {
        return CompareEntries(base + x, base[x - 1], base + y, base[y - 1]) < 0;
    };
    if (CollationTable) {
        std::sort(entries_.begin(), entries_.end(), compare);
        return;
    }
    // The keys of a run mostly begin alike (a register number, a year): the
    // 8 bytes after what they all share decide most comparisons as one
    // number. A key shorter than that counts as padded with zeros, which
    // orders it as the full comparison does; equal numbers compare in full.
    const Integer common = runShared_;
    std::vector<std::pair<UInt64, Integer>>& sortKeys = scratch_->Keys;
    sortKeys.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Integer x = entries_[i];
        sortKeys[i] = {EightBytesFrom(base + x + 1, base[x - 1] - 4, common), x};
    }
    // By the numbers a byte at a time, the last first (a byte all of them
    // share takes no pass), which costs less than comparing them; then
    // each group of equal numbers in full.
    const std::size_t n = sortKeys.size();
    scratch_->Spare.resize(n);
    std::pair<UInt64, Integer>* from = sortKeys.data();
    std::pair<UInt64, Integer>* to = scratch_->Spare.data();
    // The passes only move the numbers, so what each byte counts is known
    // from one look at them all, taken before the first pass.
    std::size_t counts[8][256] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const UInt64 x = from[i].first;
        for (int b = 0; b < 8; ++b)
            ++counts[b][(x >> (8 * b)) & 0xFF];
    }
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t (&count)[256] = counts[shift / 8];
        if (count[(from[0].first >> shift) & 0xFF] == n)
            continue;
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[(from[i].first >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (!AscendingOrder)
        std::reverse(from, from + n);
    SortEqualHeads(from, n, common + 8);
    for (std::size_t i = 0; i < n; ++i)
        entries_[i] = from[i].second;
}

void TjqSort::SortEqualHeads(std::pair<UInt64, Integer>* entries, std::size_t n, Integer next)
{
    const Byte* base = ArenaBlocks.data();
    const auto entryBefore = [&](const std::pair<UInt64, Integer>& a, const std::pair<UInt64, Integer>& b) {
        return CompareEntries(base + a.second, base[a.second - 1], base + b.second, base[b.second - 1]) < 0;
    };
    const auto headBefore = [&](const std::pair<UInt64, Integer>& a, const std::pair<UInt64, Integer>& b) {
        return AscendingOrder ? a.first < b.first : a.first > b.first;
    };
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && entries[j].first == entries[i].first)
            ++j;
        // The passes keep the order entries came in within equal numbers,
        // and entries come in record order: a group of equal keys (a period
        // of an employer, say) is in its order already, which one look tells.
        if (j - i < 2 || std::is_sorted(entries + i, entries + j, entryBefore)) {
            i = j;
            continue;
        }
        // Otherwise the group (the persons of an employer, say) is ordered
        // by the 8 bytes that follow as one number, and so on down, rather
        // than by comparing its keys in full from their first byte; keys
        // that end before those bytes compare in full.
        Integer longest = 0;
        for (std::size_t k = i; k < j; ++k)
            longest = std::max<Integer>(longest, base[entries[k].second - 1] - 4);
        if (next >= longest || j - i < 16) {
            std::sort(entries + i, entries + j, entryBefore);
        } else {
            for (std::size_t k = i; k < j; ++k) {
                const Integer at = entries[k].second;
                entries[k].first = EightBytesFrom(base + at + 1, base[at - 1] - 4, next);
            }
            // Stable: keys equal to their end stay in the order they came in.
            std::stable_sort(entries + i, entries + j, headBefore);
            SortEqualHeads(entries + i, j - i, next + 8);
        }
        i = j;
    }
}

bool TjqSort::RunAfter(std::size_t a, std::size_t b) const
{
    // Of equal entries the earlier run goes first.
    const TjqPageCollection& x = *Runs[a];
    const TjqPageCollection& y = *Runs[b];
    if (!CollationTable && x.Head != y.Head)
        return AscendingOrder ? x.Head > y.Head : x.Head < y.Head;
    const int r = CompareEntries(x.ReadEntry, x.ReadLength, y.ReadEntry, y.ReadLength);
    return r != 0 ? r > 0 : a > b;
}

bool TjqSort::Precedes(std::size_t a, std::size_t b) const
{
    return heads_[a] != heads_[b] ? heads_[a] < heads_[b] : PrecedesTied(a, b);
}

bool TjqSort::PrecedesTied(std::size_t a, std::size_t b) const
{
    if (!running_[a])
        return false;
    return !running_[b] || RunAfter(b, a);
}

void TjqSort::TakeHead(std::size_t run)
{
    const UInt64 head = Runs[run]->Head;
    heads_[run] = !running_[run] ? ~UInt64{0} : CollationTable ? 0 : AscendingOrder ? head : ~head;
}

void TjqSort::StartTournament()
{
    const std::size_t runs = Runs.size();
    running_.assign(runs, 0);
    heads_.assign(runs, 0);
    for (std::size_t i = 0; i < runs; ++i) {
        running_[i] = Runs[i]->Advance() ? 1 : 0;
        TakeHead(i);
    }
    losers_.assign(std::max<std::size_t>(runs, 1), 0);
    if (runs == 0)
        return;
    // Matches from the bottom up: each node keeps its loser and passes the
    // winner on to its parent.
    std::vector<std::size_t> winners(runs, 0);
    const auto player = [&](std::size_t node) { return node >= runs ? node - runs : winners[node]; };
    for (std::size_t node = runs - 1; node >= 1; --node) {
        const std::size_t left = player(2 * node);
        const std::size_t right = player(2 * node + 1);
        const bool leftWins = Precedes(left, right) || (!Precedes(right, left) && left < right);
        winners[node] = leftWins ? left : right;
        losers_[node] = leftWins ? right : left;
    }
    losers_[0] = runs == 1 ? 0 : winners[1];
}

void TjqSort::EndInput()
{
    if (!Accepting)
        return;
    WriteRun();
    Accepting = false;
    mergeFrom_ = std::max<Integer>(sharedLength_, 0);
    std::vector<Byte>().swap(ArenaBlocks);
    BlockUsed = 0;
    std::vector<Integer>().swap(entries_);
    scratch_ = &ownScratch_;
    std::vector<std::pair<UInt64, Integer>>().swap(ownScratch_.Keys);
    std::vector<std::pair<UInt64, Integer>>().swap(ownScratch_.Spare);
    std::vector<std::unique_ptr<Byte[]>>().swap(sparePages_);
    std::vector<Byte>().swap(spillBuffer_);
}

bool TjqSort::NextEntry(const Byte*& bytes, Integer& length, Byte& kind, Integer& recordNumber)
{
    if (!merging_) {
        EndInput();
        StartTournament();
        merging_ = true;
    }
    const std::size_t runs = Runs.size();
    for (;;) {
        if (runs == 0 || !running_[losers_[0]])
            return false;
        std::size_t winner = losers_[0];
        TjqPageCollection* best = Runs[winner].get();
        const Integer keyLength = best->ReadLength - 4;
        // Taken out before the run moves on over it.
        CopyKeyBytes(current_, best->ReadEntry, 1 + best->ReadLength);
        running_[winner] = best->Advance() ? 1 : 0;
        TakeHead(winner);
        // The run's next entry plays its way up against the losers; most
        // matches are decided by the heads alone.
        // Which side wins a match is anyone's guess, so the winner is taken
        // by masks rather than by a branch the processor would mispredict.
        UInt64 head = heads_[winner];
        for (std::size_t node = (winner + runs) / 2; node >= 1; node /= 2) {
            const std::size_t loser = losers_[node];
            const UInt64 other = heads_[loser];
            const bool wins = other != head ? other < head : PrecedesTied(loser, winner);
            const std::size_t mask = std::size_t{0} - static_cast<std::size_t>(wins);
            const UInt64 headMask = UInt64{0} - static_cast<UInt64>(wins);
            losers_[node] = (winner & mask) | (loser & ~mask);
            winner = (loser & mask) | (winner & ~mask);
            head = (other & headMask) | (head & ~headMask);
        }
        losers_[0] = winner;
        const Byte* key = current_ + 1;
        if (UniqueKeys) {
            bool same = previousLength_ == keyLength;
            const Byte* table = (current_[0] == kCharacter) ? CollationTable : nullptr;
            for (Integer i = 0; same && i < keyLength; ++i)
                same = (table ? table[key[i]] == table[previous_[i]] : key[i] == previous_[i]);
            if (same)
                continue;
            std::memcpy(previous_, key, static_cast<std::size_t>(keyLength));
            previousLength_ = keyLength;
        }
        bytes = key;
        length = keyLength;
        kind = current_[0] == kCharacter ? kvCharacter : kvBinary;
        recordNumber = static_cast<Integer>(GetBE32(key + keyLength));
        return true;
    }
}

bool TjqSort::NextKey(TjqVariant* key, Integer& recordNumber)
{
    const Byte* bytes = nullptr;
    Integer keyLength = 0;
    Byte variantKind = 0;
    if (!NextEntry(bytes, keyLength, variantKind, recordNumber))
        return false;
    switch (current_[0]) {
    case kCharacter: key->SetString(reinterpret_cast<const char*>(bytes), keyLength); break;
    case kNumeric: {
        UInt64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | bytes[i];
        bits = (bits >> 63) ? (bits & ~(UInt64(1) << 63)) : ~bits;
        double x;
        std::memcpy(&x, &bits, sizeof x);
        key->SetFloat(x);
        break;
    }
    case kDate: key->SetDate(static_cast<Integer>(GetBE32(bytes))); break;
    default: key->SetBinary(bytes, keyLength); break;
    }
    return true;
}
