#pragma once
// The compound index file (".cdx"): a tag directory and any number of tags
// in one file of 512-byte pages addressed by byte offset. Integers are
// little-endian except the record numbers and child offsets of interior
// nodes, which are big-endian.
//
// Tag header (1,024 bytes; the directory's is at offset 0):
//
//   OFFSET  SIZE  HEADER
//        0     4  root node offset
//        4     4  free list, always 0 (pages are never reused)
//        8     4  change counter (the directory's rises with every change)
//       12     2  key length, at most 240
//       14     1  options: 0x01 unique, 0x08 FOR, 0x20 compact,
//                 0x40 compound, 0x80 directory
//       15     1  signature: 1, or 2 with the "GENERAL" collation
//       16   478  zero (other writers leave bytes here: ignored)
//      494     8  collation name, zero-terminated
//      502     2  1 descending, 0 ascending
//      504     2  key expression length + 1, 0 without one
//      506     2  FOR expression length + 1, or 1
//      508     2  zero
//      510     2  key expression length + 1, or 1
//      512   512  key expression, zero-terminated, then the FOR expression
//
// Node (512 bytes):
//
//   OFFSET  SIZE  NODE
//        0     2  attributes: 0 interior, 1 interior root, 2 leaf, 3 leaf root
//        2     2  key count
//        4     4  left sibling, -1 for none
//        8     4  right sibling, -1 for none
//   interior, from 12: (key length + 8)-byte entries: the key padded
//     (blanks for character tags, else zeros), record number and child
//     offset, both big-endian; each key is the last key of its child
//   leaf:
//       12     2  free bytes of the key area
//       14     4  record-number mask
//       18     1  duplicate-count mask
//       19     1  trailing-count mask
//       20     1  record-number bits R
//       21     1  duplicate-count bits D
//       22     1  trailing-count bits T
//       23     1  bytes per entry B (R + D + T = 8B)
//       24   488  key area: B-byte entries from its start (record number,
//                 then duplicate count, then trailing count, little-endian
//                 bit fields), the stored key bytes from its end backwards,
//                 the first key highest. A key stores the bytes after the
//                 prefix it shares with the previous key, up to its cut
//                 trailing pad bytes.
//
// Numeric and date keys are the double (dates: the Julian day) as 8 bytes
// most significant first, sign bit set for non-negative values and all
// bits inverted for negative ones; stored keys are cut of trailing zero
// bytes only, so every value has one stored form.
#include "dbase/jq6_indx.h"
#include "dbase/jq6_sort.h"

class JQobjCDXFile;

class JQobjCDXTag : public JQobjIndexTag {
public:
    static constexpr Integer PageSize = 512;
    static constexpr Integer HeaderSize = 1024;
    static constexpr Integer KeyArea = 488;
    static constexpr Integer MaxKeyLength = 240;
    // Characters of key expression the tag header holds.
    static constexpr Integer MaxKeyExpression = 255;

    Integer KeyTextLimit() const override { return MaxKeyLength; }

    // headerPage -1 for a tag that gets its pages later.
    JQobjCDXTag(JQobjCDXFile* file, Integer headerPage, const String& name);

    void ToIndexForm(JQobjIndexKeyData* key, bool trim) override;
    Integer SetExpressions(const String& name, const String& keyExpression, bool unique, bool ascending,
                           const String& forExpression) override;
    // The first half of SetExpressions: compiles the expressions and lays
    // out the key for their result, writing nothing; false where the tag
    // cannot be made.
    bool LayOutKey(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression);
    std::unique_ptr<TjqSort> NewRebuildSort() override;
    bool TrimsRebuildKeys() const override { return KeyType == 'C'; }
    bool InsertKey(JQobjIndexKeyData* key) override;
    Integer ReadRootPage() override;
    bool ReadNode(Integer page, JQobjIndexKey* node) override;
    // Keeps a leaf packed when it is laid out as this tag writes one (other
    // writers' leaves, the directory's and those of the "GENERAL" collation
    // are decoded whole): an update that fits rewrites its bytes from the
    // insertion point on, and a packed leaf written is its bytes as they are.
    bool LoadNode(Integer page, JQobjIndexKey* node) override;
    bool WriteNode(JQobjIndexKey* node) override;
    int SearchPacked(JQobjIndexKey* leaf, Integer record, const TjqVariant* key, int shortResult) override;
    JQobjIndexKeyData* PackedEntry(JQobjIndexKey* leaf, int i) override;
    Integer LeafRecord(JQobjIndexKey* leaf, int i) override;
    bool PeekSiblingLeaves(JQobjIndexKey* leaf, bool forward, Integer count, bool (*visit)(void*, Integer),
                           void* context) override;
    bool InsertPacked(JQobjIndexKey* leaf, int at, const JQobjIndexKeyData* key) override;
    void UnpackNode(JQobjIndexKey* leaf) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    int SplitCount(JQobjIndexKey* node) override;
    void SetSiblingLink(Integer page, bool right, Integer value) override;
    // Pages are addressed by their byte offset.
    Int64 PageOffset(Integer page) const override { return page; }

    // Builds the tag from every record of the table.
    void Rebuild();
    bool IsDirectory() const { return (Options & 0x80) != 0; }
    // The leaf layout for n records (builder: 3 bytes per entry at least, else 2).
    struct LeafLayout {
        Integer Bytes, RecordBits, CountBits;
    };
    LeafLayout LayoutFor(Integer n, bool builder) const;
    // Encodes a leaf into page; false when the entries do not fit.
    bool EncodeLeaf(const std::vector<const JQobjIndexKeyData*>& entries, const LeafLayout& layout, Byte* page) const;
    // Bytes a leaf of these entries uses in the key area; each entry's
    // share (its own bytes beside the one before it) goes to each when given.
    Integer LeafBytes(const std::vector<const JQobjIndexKeyData*>& entries, const LeafLayout& layout,
                      std::vector<Integer>* each = nullptr) const;
    void EncodeInterior(const std::vector<const JQobjIndexKeyData*>& entries, Byte* page) const;
    // The key's bytes padded to the key length; answers the trailing pad count.
    Integer FullKey(const JQobjIndexKeyData* key, Byte* full) const;
    Integer FullKey(const Byte* data, Integer size, Byte* full) const;
    // The key as a leaf stores it, up to its trailing padding: its own bytes
    // where they are that already, else those put in scratch (the key
    // length). Measuring and writing leaves then copies no key.
    struct StoredKey {
        const Byte* Bytes;
        Integer Length;
    };
    StoredKey Stored(const JQobjIndexKeyData* key, Byte* scratch) const;
    StoredKey Stored(const Byte* data, Integer size, Byte* scratch) const;
    // The bytes key shares with the one before it in a leaf (both padded
    // to the key length), up to its own trailing padding.
    Integer SharedPrefix(const StoredKey& before, const StoredKey& key) const;
    // The text transformed for the "GENERAL" collation.
    static String GeneralCollationKey(const String& text);

    Byte Options = 0x60;
    Byte Collation = 1;
    Cardinal ChangeCounter = 0;

private:
    struct PackedPage;
    static PackedPage& PackedOf(JQobjIndexKey* leaf);
    // Reads a node's page and checks its header: node takes its page,
    // kind and siblings, and no entries.
    bool ReadNodePage(Integer page, Byte* buffer, JQobjIndexKey* node);
    bool LeafHeaderValid(const Byte* buffer) const;
    bool DecodeLeaf(const Byte* buffer, JQobjIndexKey* node);
    bool DecodeInterior(const Byte* buffer, JQobjIndexKey* node);
    // The layout a leaf of a packed page's entries is written with: the
    // page's own, or false.
    bool PackedLayoutHolds(const PackedPage& packed, Integer record) const;
    JQobjCDXFile* CDXFile() const;
    Byte PadByte() const { return KeyType == 'C' ? ' ' : 0; }
    void DecodeKey(const Byte* full, Integer length, bool interior, JQobjIndexKeyData* out) const;
    void ReadKeyType();
    void WriteEmptyRoot();
    // Whether an interior entry of page may link to child, and a directory
    // entry to a tag header there: on the page grid and inside the file.
    bool ChildLinkValid(Integer child, Integer page) const;
    bool HeaderLinkValid(Integer header) const;
    Integer RecordLimit() const;
    // Reused lists of a node's entries for measuring and writing it.
    std::vector<const JQobjIndexKeyData*> nodeEntries_;
    std::vector<Integer> entryBytes_;
    JQobjIndexKeyData compareScratch_;
    // This tag's mark on the cached pages it found sound.
    Byte checkMark_;
};

// A tag's rebuild sort: keys stored ascending whatever the tag's direction
// (the tag reads a descending order backwards); a unique tag keeps one key
// per value, of equal keys the first record's, as when keys are added one
// by one.
class JQobjSortCDX : public TjqSort {
public:
    JQobjSortCDX(Integer maxKeyLength, bool unique) : TjqSort(maxKeyLength, ::CollationTable, true, unique) {}
};

class JQobjCDXFile : public JQobjIndexFile {
public:
    // Opens (or, with create, makes) the file; raises "File %s could not be
    // found" for a missing one. A damaged directory leaves Valid false.
    JQobjCDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared, bool readWrite);
    ~JQobjCDXFile() override;

    Integer AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression) override;
    bool DeleteTag(const String& name) override;
    std::unique_ptr<JQobjIndexTag> DetachedTag(const String& name, const String& keyExpression, bool unique,
                                               bool ascending, const String& forExpression) override;
    Integer AllocatePage() override;
    Integer FindEndOfFile() override;
    bool UpdateAllTags(Integer recordNumber, bool appending) override;
    bool ChangedByOthers() override;
    bool ReadChangeCounter(Cardinal& counter) override;
    void FlushPages() override;

    // Page offsets below this are in the file or allocated.
    Integer PageLimit() const { return std::max(fileEnd_, highestAllocated_ + JQobjCDXTag::PageSize); }
    // The limit for a page ending at end: in a shared file another user may
    // have added pages, so a page past the known end takes the file's size
    // afresh (the index lock is held while pages are read).
    Integer PageLimitReaching(Integer end);

    bool Opening = false;
    // A file opened alone is rebuilt into a file beside it, which then
    // replaces it: a program stopped during the rebuild leaves the former
    // file (tag definitions and all) whole. A shared file is rebuilt in
    // place under its whole-file lock, as others have it open.
    void Reindex() override;
    // Leaves are searched and changed in their page bytes; false decodes
    // every leaf whole (the road the packed one must match byte for byte).
    bool PackedLeaves = true;
    std::unique_ptr<JQobjCDXTag> Directory;
    // Shared: when the change counter tells that another program changed
    // the file since this one last looked, the tags' header pages are read
    // from the directory again (a rebuild elsewhere moves them). Called
    // before a tag's header is read; under the index lock when it is held.
    void FollowDirectory();
    // While a shared file is rebuilt in place, tags are made with empty
    // trees first (see Reindex).
    bool EmptyTreesFirst() const { return emptyTreesFirst_; }

private:
    void OpenDirectory();
    void NewDirectory();
    // Shared: the counter on disk raised by one, after a change of the tags.
    void RaiseChangeCounter();
    bool following_ = false;
    bool emptyTreesFirst_ = false;
    Integer fileEnd_ = 0;
    Integer highestAllocated_ = -JQobjCDXTag::PageSize;
    // A page of the file to hand out before any new one (a tag's empty
    // root while its tree is built in a shared rebuild); -1 none.
    Integer spare_ = -1;
    bool writingHeader_ = false;
};
