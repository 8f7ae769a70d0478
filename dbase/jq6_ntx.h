#pragma once
// The single-order index file (".ntx"): 1,024-byte pages addressed by byte
// offset, the header at offset 0. Integers are little-endian.
//
// Header:
//
//   OFFSET  SIZE  HEADER
//        0     2  signature: 6, or 7 with a FOR condition
//        2     2  version counter (raised on every index change)
//        4     4  root page offset
//        8     4  zero
//       12     2  entry size = key length + 8
//       14     2  key length
//       16     2  key decimals
//       18     2  maximum keys per page
//       20     2  half page (maximum keys div 2)
//       22   256  key expression, zero-terminated
//      278     1  1 unique
//      279     1  zero
//      280     1  1 descending (where other programs keep it)
//      281     1  zero
//      282   742  FOR expression, zero-terminated (signature 7)
//
// Page: a 2-byte key count n, then maximum keys + 1 16-bit item offsets
// (within the page), then the items: child page (4, 0 in leaves), record
// number (4), key (blank-padded). Interior pages hold real keys: n keys and
// n + 1 children, the item at slot n carrying only the rightmost child.
//
// In memory the tree is the generic layer's, whose separators are the last
// key of their child: a page read gets one more entry, a copy of the key
// its parent holds for it (the root's interior pages: a 0xFF sentinel),
// and that entry is left out again when the page is written. The rightmost
// leaf along the path holds all its keys itself.
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sort.h"

class JQobjNTXFile;

class JQobjNTXTag : public JQobjPagedIndexTag {
public:
    static constexpr Integer PageSize = 1024;
    static constexpr Integer MaxKeyLength = 250;

    explicit JQobjNTXTag(JQobjNTXFile* file, const String& name);

    Integer KeyTextLimit() const override { return MaxKeyLength; }

    void ToIndexForm(JQobjIndexKeyData* key, bool trim) override;
    bool UseAlternateForm(bool on) override;
    bool ReadNode(Integer page, JQobjIndexKey* node) override;
    bool WriteNode(JQobjIndexKey* node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    Int64 PageOffset(Integer page) const override { return page; }
    int SplitCount(JQobjIndexKey* node) override;
    bool KeepsEmptyNode(JQobjIndexKey* node) override;
    bool PeekFromPath(bool forward, Integer count, bool (*visit)(void*, Integer), void* context) override;

    // Entry size, half page and maximum keys for the key length.
    void SetSizes();
    void Rebuild() override;
    std::unique_ptr<TjqSort> NewRebuildSort() override;
    // Whether every ancestor reaches node through its last entry.
    static bool RightmostOnPath(const JQobjIndexKey* node);
    // Writes items (EntryLength bytes each) in order as WriteNode lays a
    // page out; an interior page ends with its rightmost child.
    void WriteItems(Integer page, const Byte* const* items, Integer count, Integer rightmostChild);
    // Whether an appended record's key may go straight into the pages
    // (AppendRecord): a file opened alone and not found damaged.
    bool AppendsInPages() const;
    // What UpdateRecord does for an appended record, in the page bytes
    // themselves instead of nodes decoded and encoded again: the same pages
    // come out. The tag then stands on the new entry without a path.
    bool AppendRecord(Integer recordNumber);

    Word KeyDecimals = 0;
    Word HalfPage = 0;

protected:
    bool SetKeyLayout(const JQobjIndexKeyData& sample) override;
    void ClearHeader() override;
    Int64 HeaderOffset() const override { return 0; }
    bool ValidRoot(Integer page) const override { return ValidPage(page); }

private:
    // A page of the path of an append: its bytes as read, the slot the key
    // goes in or under, the key count, and whether it is a leaf.
    struct PathPage {
        Integer Page = 0;
        Integer Slot = 0;
        Integer Count = 0;
        bool Leaf = false;
        // The page's halves where they lie in the file's cache (or in Bytes).
        const Byte* Half[2] = {};
        Byte Bytes[PageSize];
    };
    JQobjNTXFile* NTXFile() const;
    bool ValidPage(Integer page) const;
    // The item at slot of a page whose offsets ReadNode would accept, or null.
    const Byte* Item(const Byte* bytes, Integer slot) const;
    // Whether a page's bytes pass ReadNode's checks.
    bool PageSound(Integer page, const Byte* bytes) const;
    // Finds a page for the way down where it lies in the file's cache (read
    // into step.Bytes when it is not there) and checks it the first time it
    // is seen; raises the corruption error for a damaged one.
    void FetchPathPage(Integer page, PathPage& step);
    // The item at slot of a fetched page; one that straddles its halves is
    // copied to scratch.
    const Byte* ItemOf(const PathPage& step, Integer slot, Byte* scratch) const;
    // The stored key k (kn bytes before its blanks, padded to KeyLength)
    // against the key of an item: ReadNode's trimmed keys under CompareKeys.
    int CompareItem(const Byte* k, Integer kn, const Byte* item) const;
    // A page of count items with its offset table, zeros elsewhere; the
    // answer is where the items start.
    Integer StartPage(Byte* page, Integer count) const;
    void InsertInPages(const JQobjIndexKeyData& key);
    // Puts item at the slot of a leaf that has room where its bytes lie in
    // the cache, the items after it moved up; false (nothing changed) when
    // the page is not laid out as WriteNode lays it out.
    bool InsertInPlace(const PathPage& leaf, const Byte* item);
    bool zeroDates_ = false; // empty dates as eight zeros (UseAlternateForm)
    // A page of PeekFromPath's way through the tree: the item it stands
    // on (a leaf's entry, or the key after the child an interior page goes
    // down to), of its Count keys.
    struct PeekPage {
        Integer Page = 0;
        Integer Count = 0;
        Integer Slot = 0;
        bool Leaf = false;
        Byte Bytes[PageSize];
    };
    // Reads page into the level's place and checks it; false when damaged.
    bool PeekLoad(std::size_t level, Integer page);
    std::vector<std::unique_ptr<PeekPage>> peek_;
    std::vector<std::unique_ptr<PathPage>> path_;
    // The item offsets of a page laid out as WriteNode lays it out.
    std::vector<Byte> layout_;
    JQobjIndexKeyData appendKey_;
};

class JQobjSortNTX : public TjqSort {
public:
    JQobjSortNTX(Integer maxKeyLength, bool ascending, bool unique) : TjqSort(maxKeyLength, ::CollationTable, ascending, unique) {}
};

class JQobjNTXFile : public JQobjIndexFile {
public:
    // Opens (or, with create, makes) the file; raises "File %s could not be
    // found" for a missing one. A damaged header leaves Valid false.
    JQobjNTXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared, bool readWrite);

    Integer AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression) override;
    Integer AllocatePage() override;
    Integer FindEndOfFile() override;
    void Reindex() override;
    bool UpdateAllTags(Integer recordNumber, bool appending) override;
    bool ChangedByOthers() override;
    bool ReadChangeCounter(Cardinal& counter) override;
    // The header first when the version counter has moved since it was written.
    void FlushPages() override;
    // Empties the file to a header and one empty root page.
    void ResetIndexFile();

    JQobjNTXTag* Tag() const { return Tags.empty() ? nullptr : static_cast<JQobjNTXTag*>(Tags.back().get()); }
    // Page offsets below this are in the file or allocated.
    Integer PageLimit() const { return std::max(FileEnd, allocatedEnd_); }

    Word VersionCounter = 1;
    Integer FileEnd = 0;
    // 4 MiB of pages, as for the other formats: whole keys on 1 KB pages
    // make a million keys' leaves some 66 MB, which no cache a program
    // should keep would hold, and a million random appends take no longer
    // with three times the cache (a leaf read again comes from the
    // system's own cache).
    static constexpr std::size_t NtxCachePages = 8192;

private:
    // Reads the file's header and tag as the constructor does (and a
    // rebuild once the file beside replaced it).
    void ReadIndexHeader();
    Integer allocatedEnd_ = 0;
};
