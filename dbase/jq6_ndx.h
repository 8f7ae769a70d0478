#pragma once
// The single-order index file (".ndx"): 512-byte blocks addressed by block
// number, the header in block 0. Integers are little-endian.
//
// Header:
//
//   OFFSET  SIZE  HEADER
//        0     4  root block
//        4     4  next free block
//        8     4  zero
//       12     2  key length (8 for numeric and date keys)
//       14     2  maximum keys per node
//       16     2  key type: 1 numeric or date, 0 character
//       18     2  entry size
//       20     3  zero
//       23     1  1 unique
//       24   488  key expression, zero-terminated
//
// Node: a 4-byte key count n, then entries of entry-size bytes from offset
// 4: child block (4, 0 in leaves), record number (4, 0 in interior nodes),
// key (character keys blank-padded; numeric keys and dates as 8-byte
// doubles, dates the Julian day and 1e100 for no date). Entry size = key
// length + 8 rounded up to a multiple of 4; maximum keys = 504 div entry
// size. Interior entries hold the highest key of their child; an interior
// node has n keys and one more entry that carries only the rightmost child.
// The order is always ascending.
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sort.h"

class JQobjNDXFile;

class JQobjNDXTag : public JQobjPagedIndexTag {
public:
    static constexpr Integer BlockSize = 512;
    // Keys are held to 100 bytes, the longest the other programs that read
    // and write these files take: a longer key would make a file only this
    // engine reads (a new tag is refused, a header claiming one is taken as
    // damaged). A 512-byte node would hold fewer than two keys past 244.
    static constexpr Integer MaxKeyLength = 100;

    JQobjNDXTag(JQobjNDXFile* file, const String& name);

    Integer KeyTextLimit() const override { return MaxKeyLength; }

    void ToIndexForm(JQobjIndexKeyData* key, bool trim) override;
    bool ReadNode(Integer page, JQobjIndexKey* node) override;
    bool WriteNode(JQobjIndexKey* node) override;
    bool ReadHeader() override;
    void WriteHeader() override;
    Int64 PageOffset(Integer page) const override { return Int64(page) * BlockSize; }
    void Rebuild() override;
    std::unique_ptr<TjqSort> NewRebuildSort() override;

protected:
    bool SetKeyLayout(const JQobjIndexKeyData& sample) override;
    void ClearHeader() override;
    Int64 HeaderOffset() const override { return 0; }
    bool ValidRoot(Integer page) const override { return ValidBlock(page); }

private:
    JQobjNDXFile* NDXFile() const;
    bool ValidBlock(Integer block) const;
};

class JQobjSortNdx : public TjqSort {
public:
    JQobjSortNdx(Integer maxKeyLength, bool unique) : TjqSort(maxKeyLength, ::CollationTable, true, unique) {}
};

class JQobjNDXFile : public JQobjIndexFile {
public:
    // Opens (or, with create, makes) the file; raises "File %s could not be
    // found" for a missing one. A damaged header leaves Valid false.
    JQobjNDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared, bool readWrite);

    Integer AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression) override;
    Integer AllocatePage() override;
    Integer FindEndOfFile() override;
    void Reindex() override;
    // Empties the file to a header and one empty root block.
    void ResetIndexFile();

    JQobjNDXTag* Tag() const { return Tags.empty() ? nullptr : static_cast<JQobjNDXTag*>(Tags.back().get()); }
    // Blocks below this are in the file or allocated.
    Integer BlockLimit() const { return std::max(FileEnd / JQobjNDXTag::BlockSize, allocatedEnd_); }

    Integer FileEnd = 0;

private:
    // Reads the file's header and tag as the constructor does (and a
    // rebuild once the file beside replaced it).
    void ReadIndexHeader();
    Integer allocatedEnd_ = 0;
};
