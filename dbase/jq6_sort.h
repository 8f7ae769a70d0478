#pragma once
// The sort behind index rebuilds: a builder adds every record's key with
// its record number, then takes the keys back in order.
//
// Keys are encoded once so that every comparison is a byte comparison:
//   character  0x20  trailing blanks dropped
//   numeric    0x30  the double's 8 bytes, most significant first, sign bit
//                    set for non-negative values, all bits inverted for
//                    negative ones
//   date       0x40  the 4-byte day number, most significant first
//   binary     0x10  unchanged
// followed by the record number, 4 bytes most significant first.
//
// Keys collect in a bounded arena (32 blocks of 40,960 bytes), as a list of
// entries rather than a trie of 10-byte nodes: sorting the list gives the
// order a depth-first walk of the trie gives, with no node per key byte,
// so there is no RootNode, WalkStack, WalkDepth or WalkBuffer. A full
// arena is sorted and written out as a run of 16,384-byte pages; retrieval merges
// the runs. Runs stay in memory up to a budget (RunMemory); the pages of
// later runs go to a temporary file, deleted when the sort ends, and come
// back a few pages per run at a time while merging. A run entry:
//
//   OFFSET  SIZE  ENTRY
//        0     1  kind marker (0x10, 0x20, 0x30, 0x40)
//        1     1  total length: key bytes + 4 record-number bytes
//        2     1  suffix length
//        3     n  suffix: the entry is the previous entry's first
//                 (total - suffix) bytes followed by these
// A zero byte behind the last entry ends a page.
//
// Equal keys come out in record-number order (reversed in a descending
// sort); a unique sort returns only the first record of each key.
#include <memory>
#include <vector>
#include "dbase/jq6_tool.h"

class TjqSort;

// One run: pages of prefix-compressed entries, read back in order.
class TjqPageCollection : public TObject {
public:
    static constexpr Integer PageSize = 16384;

    explicit TjqPageCollection(TjqSort* sort) : Sort(sort) {}

    void AddEntry(Byte kind, const Byte* bytes, Integer total);
    // Moves to the next entry; false when the run is exhausted.
    bool Advance();

    // Moves the run's pages to the end of the sort's temporary file and
    // frees them; each is read back when the merge reaches it.
    void Spill();
    Integer PageCount() const { return static_cast<Integer>(spilledAt_.empty() ? Pages.size() : spilledAt_.size()); }

    TjqSort* Sort;
    std::vector<std::unique_ptr<Byte[]>> Pages;
    Integer ReadLength = 0;   // key + record-number bytes of the current entry
    // The current entry while merging: its kind marker, then its bytes, as
    // CompareEntries takes them.
    Byte ReadEntry[257] = {};
    // The 8 key bytes of the current entry after those every key of the
    // sort shares (zeros past its end), most significant first: unequal,
    // they order two entries as the full comparison would.
    UInt64 Head = 0;
    Byte ReadKind() const { return ReadEntry[0]; }
    const Byte* ReadKey() const { return ReadEntry + 1; }
    Integer PagePosition = -1; // -1: not started or exhausted
    Integer PageIndex = 0;

private:
    // The page PageIndex names, while the run is read.
    const Byte* page_ = nullptr;
    // The page the merge reads, taken from memory or the file.
    const Byte* PageAt(Integer index);
    // File offsets of the pages of a spilled run; empty while in memory.
    std::vector<Int64> spilledAt_;
    // Pages a spilled run writes with one call, and reads with one call
    // while merging (each run has its own read buffer).
    static constexpr std::size_t SpillGroup = 16;
    static constexpr Integer ReadGroup = 4;
    std::unique_ptr<Byte[]> readPage_;
    Integer readIndex_ = -1; // the first page readPage_ holds
    Integer readCount_ = 0;
    Integer writePosition_ = 0;
    // The entry written last (in the sort's arena, which outlives the writing).
    const Byte* lastWritten_ = nullptr;
    Integer lastLength_ = 0;
};

// What a sort orders a run's entries with; sorts fed side by side,
// which order their runs one at a time, can share one.
struct TjqSortScratch {
    std::vector<std::pair<UInt64, Integer>> Keys;
    std::vector<std::pair<UInt64, Integer>> Spare; // the other half of each pass
};

class TjqSort : public TObject {
public:
    static constexpr Integer MaxSortKey = 251;
    static constexpr Integer BlockSize = 40960;
    static constexpr Integer MaxBlocks = 32;
    // Bytes of run pages kept in memory by default: the arena's size, so
    // that a rebuild of a million keys does not hold them all.
    static constexpr Integer DefaultRunMemory = BlockSize * MaxBlocks;

    // Raises "Sort key length must be 1-%d bytes, is %d" above 251.
    TjqSort(Integer maxKeyLength, const Byte* collationTable, bool ascending, bool unique);
    ~TjqSort() override;

    void AddKey(const TjqVariant* key, Integer recordNumber);
    // The next key in order, decoded back to its kind; false when none is left.
    bool NextKey(TjqVariant* key, Integer& recordNumber);
    // The same for a character or binary sort without the copy into a
    // variant: the key's bytes as they were added (a character key without
    // its trailing blanks), valid until the next call; kind is the
    // variant's kind (kvCharacter, kvBinary). Numeric and date keys are
    // answered in their encoded form (see above) as kvBinary.
    bool NextEntry(const Byte*& bytes, Integer& length, Byte& kind, Integer& recordNumber);
    // Takes no more keys: the last run is written and the buffers that
    // take keys are freed, so a sort that waits before it is read holds
    // only its runs. Reading does this itself.
    void EndInput();
    // Orders its runs with shared (which must outlive the sort's input)
    // instead of its own scratch; EndInput goes back to its own.
    void ShareScratch(TjqSortScratch* shared) { scratch_ = shared ? shared : &ownScratch_; }
    TjqSort(const TjqSort&) = delete;
    TjqSort& operator=(const TjqSort&) = delete;

    bool UniqueKeys;
    bool AscendingOrder;
    Integer KeyCount = 0;
    Integer MaxKeyLength;
    bool Accepting = true;
    const Byte* CollationTable;
    Integer RunCount() const { return static_cast<Integer>(Runs.size()); }
    Integer SpilledRuns() const { return spilledRuns_; }
    // Run pages kept in memory before runs go to the temporary file.
    Integer RunMemory = DefaultRunMemory;

    // Unsigned byte order of two entries (kind marker, then total bytes of
    // key and record number):
    // key bytes first (through the collation table for character keys),
    // then the record number. Negative, zero or positive.
    int CompareEntries(const Byte* a, Integer lengthA, const Byte* b, Integer lengthB) const;

private:
    friend class TjqPageCollection;
    void WriteRun();
    bool merging_ = false;
    // Run pages: the pages of spilled runs are kept for the runs after
    // them, and the buffer they are written through with them; memory a
    // program has not used yet costs far more to fill than memory it has.
    std::unique_ptr<Byte[]> NewPage();
    std::vector<std::unique_ptr<Byte[]>> sparePages_;
    std::vector<Byte> spillBuffer_;
    // The temporary file of spilled runs, made at first use.
    Int64 AppendToSpill(const Byte* bytes, Integer count);
    void ReadFromSpill(Int64 offset, Byte* bytes, Integer count);
    [[noreturn]] void RaiseSpillError(const char* message, Cardinal code) const;
    void* spill_ = nullptr; // the file's handle
    String spillName_;
    Int64 spillEnd_ = 0;
    Int64 spillPointer_ = 0; // where the file pointer stands, -1 when not known
    Integer runBytesInMemory_ = 0;
    Integer spilledRuns_ = 0;

    // The arena: its MaxBlocks blocks of BlockSize bytes as one allocation
    // (the first block alone until a key needs more), holding entries
    // [total][kind][key bytes][record number]. BlockUsed counts the bytes
    // used in the whole arena, not in its last block: with one allocation
    // there is no current block to count in, and a run is written when the
    // entries would pass the arena's bound.
    std::vector<Byte> ArenaBlocks;
    Integer BlockUsed = 0;
    std::vector<Integer> entries_;
    std::vector<std::unique_ptr<TjqPageCollection>> Runs;
    // The run WriteRun is writing, until it joins Runs.
    std::unique_ptr<TjqPageCollection> CurrentRun;
    // The merge's tournament over the runs (a tree of losers): node 0
    // holds the run with the least entry, node n (1 <= n < runs) the run
    // that lost the match there; run r plays from leaf r + runs upwards.
    // A run's next entry costs one match per level, against the losers on
    // its way up (a heap compares twice as often: both children, then the
    // winner). An exhausted run loses every match.
    std::vector<std::size_t> losers_;
    std::vector<char> running_;
    // Per run, its entry's Head as the merge orders it (inverted in a
    // descending sort, 0 under a collation table, where it says nothing;
    // all ones once the run is exhausted): unequal, they decide a match
    // alone, without a look at the runs.
    std::vector<UInt64> heads_;
    void TakeHead(std::size_t run);
    bool RunAfter(std::size_t a, std::size_t b) const;
    // Whether run a's entry goes out before run b's.
    bool Precedes(std::size_t a, std::size_t b) const;
    bool PrecedesTied(std::size_t a, std::size_t b) const;
    void StartTournament();
    // Sorts the arena's entries (see WriteRun).
    void SortArena();
    // Puts in order the entries of each run of equal numbers, their keys
    // alike before byte next - 8 and their numbers those 8 bytes.
    void SortEqualHeads(std::pair<UInt64, Integer>* entries, std::size_t n, Integer next);
    // Per arena entry while it is sorted: 8 bytes of its key as one number
    // (most significant first), and where the entry is; in the sort's own
    // scratch or one it shares (ShareScratch).
    TjqSortScratch ownScratch_;
    TjqSortScratch* scratch_ = &ownScratch_;
    // What every key added so far begins with: the first key, and the
    // length all share; merging compares from there (mergeFrom_).
    Byte firstKey_[256] = {};
    Integer sharedLength_ = -1;
    // The length the keys in the arena share, which its sort skips.
    Integer runShared_ = 0;
    Integer mergeFrom_ = 0;
    Byte previous_[256] = {};
    Integer previousLength_ = -1;
    // The entry NextEntry answered last: kind marker, key bytes, record number.
    Byte current_[257] = {};
};
