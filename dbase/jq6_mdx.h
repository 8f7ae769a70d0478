#pragma once
// The multiple-index file (".mdx"): 512-byte blocks addressed by block
// number; nodes and tag headers are BlockSize bytes (1,024 here: two
// blocks). Integers are little-endian.
//
// File header (HeaderSize = 2,048 bytes, at least two nodes; see OpenHeader):
//
//   OFFSET  SIZE  HEADER
//        0     1  version: 2
//        1     3  date of the last change: year mod 100, month, day
//                 (rewritten at the flush or close after any node write)
//        4    16  bare name of the table, at most 8 characters
//       20     2  block multiplier (blocks per node)
//       22     2  BlockSize in bytes
//       24     1  production flag: 1
//       25     1  maximum tag entries: 48
//       26     2  tag entry length: 32
//       28     2  tags in use
//       32     4  next free block
//       44     3  creation date
//      512        tag table: an empty entry 0, then one entry per tag
//                 in name order: header block (4), name (11), at 17 the
//                 number of the next entry (0 for the last), at 19 the
//                 value 2, at 20 the key type ("C", "N" or "D")
//
// Tag header (BlockSize bytes at its block): root block (0, 4), key format
// (8: 0x10, + 0x40 unique, + 0x08 descending), key type (9), key length
// (12, 2), maximum keys (14, 2), entry size (18, 2), 0x40 unique (23), key
// expression (24, 221), 1 with a FOR condition (245), 1 (246), first and
// last node block written for the tag (248, 252), FOR expression (762).
//
// Node: key count n (0, 4), a block link (4, 4: the tag's last written
// block when the node was made), entries from 8: pointer (record number in
// leaves, child block in interior nodes) and key. Entry size = key length
// + 4 rounded up to a multiple of 4; maximum keys = (BlockSize - 8) div
// entry size - 1. Interior entries hold the highest key of their child; an
// interior node has n keys and one more entry with only the rightmost
// child, and a node is interior when the pointer after its n-th key is not 0.
//
// Keys: character text blank-padded; dates the Julian day as a double (1e100
// for no date); numbers 12 bytes of packed decimal: exponent + 52 (the
// exponent is the number of digits before the point), digit count x 4 + 1
// (+ 0x80 negative; the digit count is twice the digit bytes used), ten
// bytes of digits two to a byte, first digit high, 15 significant digits.
#include <set>
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sort.h"

class JQobjMDXFile;

class JQobjMDXTag : public JQobjPagedIndexTag {
public:
    JQobjMDXTag(JQobjMDXFile* file, Integer headerBlock, const String& name);

    void ToIndexForm(JQobjIndexKeyData* key, bool trim) override;
    bool ReadNode(Integer page, JQobjIndexKey* node) override;
    bool WriteNode(JQobjIndexKey* node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    Integer ReadRootPage() override;
    Int64 PageOffset(Integer page) const override { return Int64(page) * 512; }
    Integer KeyTextLimit() const override;
    void Rebuild() override;
    std::unique_ptr<TjqSort> NewRebuildSort() override;

    // The packed decimal form of a number, and back; false for a damaged form.
    static void PackNumber(double value, Byte* packed);
    static bool UnpackNumber(const Byte* packed, double& value);

    Integer NodeSize = 1024;
    Integer FirstBlock = 0;
    Integer LastBlock = 0;

protected:
    bool SetKeyLayout(const JQobjIndexKeyData& sample) override;
    void ClearHeader() override;
    void ForgetTree() override { FirstBlock = LastBlock = 0; }
    Int64 HeaderOffset() const override { return PageOffset(HeaderPage); }
    bool ValidRoot(Integer page) const override;

private:
    JQobjMDXFile* MDXFile() const;
};

class JQobjSortMDX : public TjqSort {
public:
    JQobjSortMDX(Integer maxKeyLength, bool ascending, bool unique)
        : TjqSort(maxKeyLength, ::CollationTable, ascending, unique)
    {
    }
};

class JQobjMDXFile : public JQobjIndexFile {
public:
    static constexpr int MaxTagEntries = 48;

    // Opens (or, with create, makes) the file; raises "File %s could not be
    // found" for a missing one. A damaged header leaves Valid false.
    JQobjMDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared, bool readWrite);
    ~JQobjMDXFile() override;

    Integer AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression) override;
    bool DeleteTag(const String& name) override;
    std::unique_ptr<JQobjIndexTag> DetachedTag(const String& name, const String& keyExpression, bool unique,
                                               bool ascending, const String& forExpression) override;
    Integer AllocatePage() override;
    Integer FindEndOfFile() override;
    void Reindex() override;
    bool RenameIndex(const String& newName) override;

    // Blocks below this are in the file or allocated.
    Integer BlockLimit() const { return std::max(FileEnd / 512, allocatedEnd_); }
    bool ValidNode(Integer block) const
    {
        return block >= HeaderSize / 512 && block + BlockMultiplier <= BlockLimit();
    }
    // Whether the block was allocated and not yet written as a node; forgets it.
    bool TakeFresh(Integer block) { return fresh_.erase(block) != 0; }
    // Tags in use, next free block and the tag table, with today's change date.
    void WriteTagTable();
    // The same where it changed (under the index lock, following others'
    // changes, when shared).
    void SaveTagTable();
    // Pages, then the tag table where it changed.
    void FlushPages() override;
    // A node or tag header written makes the file's change date stale.
    bool WritePage(Integer offset, const void* buffer, Integer count) override;
    // Shared, the tag table follows the keys where a block was allocated.
    bool UpdateAllTags(Integer recordNumber, bool appending) override;
    // Shared: the tags' header blocks read from the tag table again (a
    // rebuild by another program places them anew). Called before a tag's
    // header is read; under the index lock when it is held.
    void FollowTagTable();

    bool Opening = false;
    bool HeaderChanged = false;
    Word BlockSize = 1024;
    Word HeaderSize = 2048;
    Byte MaxTags = MaxTagEntries;
    Word BlockMultiplier = 2;
    Integer FileEnd = 0;

private:
    bool savingTable_ = false;
    // Nodes or tag headers written since the tag table was: the header's
    // change date is rewritten at the next flush or the close.
    bool pagesWritten_ = false;
    void OpenHeader();
    void NewHeader();
    Integer allocatedEnd_ = 0;
    // A block of the file to hand out before any new one (a tag's empty
    // root while its tree is built in a shared rebuild); -1 none.
    Integer spare_ = -1;
    std::set<Integer> fresh_;
};
