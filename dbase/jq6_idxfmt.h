#pragma once
// Pieces shared by the single-order index formats (".ntx", ".ndx") and the
// multiple-index format (".mdx"): their tags' common base, the walk over the
// table that fills a rebuild's sort, and the builder of trees whose interior
// entries hold the highest key of their child.
#include <functional>
#include <memory>
#include "classlib/core/ByteOrder.h"
#include "dbase/jq6_indx.h"

class TjqSort;

// A tag of the formats whose nodes are fixed-size pages below one header
// (".ntx", ".ndx", ".mdx"): how a tag is made from its expressions, how its
// root is read again from a shared file and how a key goes in are the same
// for all three; the format gives its key layout, header place and page grid.
class JQobjPagedIndexTag : public JQobjIndexTag {
public:
    using JQobjIndexTag::JQobjIndexTag;

    // Compiles the expressions, lays out the key for their result and
    // builds the tree from the table (an empty root for an empty table);
    // 0 when the key cannot be evaluated or the format cannot keep it.
    Integer SetExpressions(const String& name, const String& keyExpression, bool unique, bool ascending,
                           const String& forExpression) override;
    // The first half of SetExpressions: compiles the expressions and lays
    // out the key for their result, writing nothing; false where the tag
    // cannot be made.
    bool LayOutKey(const String& name, const String& keyExpression, bool unique, bool ascending,
                   const String& forExpression);
    bool InsertKey(JQobjIndexKeyData* key) override;
    Integer ReadRootPage() override;

    // Builds the tag from every record of the table.
    virtual void Rebuild() = 0;
    // Allocates an empty leaf and makes it the root.
    void WriteEmptyRoot();

protected:
    // KeyType, KeyLength and the sizes that follow from them for a key of
    // sample's type; false when the format cannot keep such a key.
    virtual bool SetKeyLayout(const JQobjIndexKeyData& sample) = 0;
    // Clears the tag's header on disk before a new tree is written (the
    // old tree is still loaded).
    virtual void ClearHeader() = 0;
    // After the old tree is let go: what else the format forgets of it.
    virtual void ForgetTree() {}
    // Where the tag's header starts in the file.
    virtual Int64 HeaderOffset() const = 0;
    // Whether a page number may be the root.
    virtual bool ValidRoot(Integer page) const = 0;

    // Offset of the root page number within the header.
    int RootField = 0;
    // Entries keep the record number beside a child link (else it is 0).
    bool EntriesKeepRecord = false;
    // Only ascending order and no FOR condition (a direction asked for is
    // kept, unused).
    bool AscendingOnly = false;
};

namespace jq6_idxfmt {

// A file of one order takes a new tag by starting again from an empty file;
// allocatedEnd is the file's own count of the pages it has handed out.
template <class TagT, class FileT>
Integer StartSingleOrder(FileT* file, Integer& allocatedEnd, const String& name, const String& keyExpression,
                         bool unique, bool ascending, const String& forExpression)
{
    for (auto& tag : file->Tags)
        tag->Root.reset();
    file->Tags.clear();
    file->DropPages();
    file->DiskFile->Truncate(0);
    file->Corrupted = false;
    file->FileEnd = 0;
    allocatedEnd = 0;
    file->NextFreePage = 0;
    auto tag = std::make_unique<TagT>(file, name);
    tag->HeaderPage = file->AllocatePage();
    TagT* added = tag.get();
    file->Tags.push_back(std::move(tag));
    const Integer result = added->SetExpressions(name, keyExpression, unique, ascending, forExpression);
    if (result == 0)
        file->Tags.clear();
    return result;
}

// A file of one order emptied under the whole-file lock: its header, then an
// empty root node at rootPage; the file is fileBytes long afterwards and
// nextFree is the first page still to hand out. beforeHeader sets what the
// format keeps in its header besides (under the lock, once the file is empty).
template <class FileT, class Before>
void ResetSingleOrder(FileT* file, Integer& allocatedEnd, Integer fileBytes, Integer rootPage, Integer nextFree,
                      Before&& beforeHeader)
{
    file->WithWholeFileLocked([&] {
        auto* tag = file->Tag();
        if (tag) {
            tag->Root.reset(); // the tree is dropped unwritten
            tag->ForgetNodes();
        }
        file->DropPages();
        file->DiskFile->Truncate(fileBytes);
        file->Corrupted = false;
        file->FileEnd = fileBytes;
        allocatedEnd = nextFree;
        file->NextFreePage = nextFree;
        beforeHeader();
        if (tag) {
            tag->RootPage = rootPage;
            tag->WriteHeader();
            JQobjIndexKey empty(tag, 0, nullptr);
            empty.NodePage = rootPage;
            empty.NodeKind = 3;
            tag->WriteNode(&empty);
        }
    });
}

// A file opened alone with its table is rebuilt into a file beside it
// (".new" added to its name), made by make with the former tags'
// definitions, which then takes the file's name: a program stopped during
// the rebuild leaves the former file whole. What was in memory is dropped
// unwritten (the tags, then what forget lets go, then the cached pages);
// reopen reads the file again as the file's constructor does. Answers
// false, having done nothing, for a file opened shared or without a table:
// those are rebuilt where they lie, under the whole-file lock.
bool RebuildBeside(JQobjIndexFile* file,
                   const std::function<std::unique_ptr<JQobjIndexFile>(const String& path)>& make,
                   const std::function<void()>& forget, const std::function<void()>& reopen);

// Adds the key of every record of the tag's table that passes its FOR
// condition to sort, with status reports (phase 1); the table's record and
// buffer are restored afterwards, also on failure. Answers the record count.
Integer CollectKeys(JQobjIndexTag* tag, TjqSort& sort, bool trim);

// The keys a rebuild of tag builds its tree from, in the sort its format
// fills: the one gathered ahead for it on its file (see TjqGatheredKeys),
// else its own sort filled from the table by CollectKeys. records takes
// what CollectKeys answers.
std::unique_ptr<TjqSort> TakeRebuildKeys(JQobjIndexTag* tag, Integer& records);

// Takes every key back from sort (status reports, phase 2) and hands it on
// with its record number in tree order: a descending sort gives equal keys
// in falling record order, so each run of them is turned round; of a run
// a unique tag whose sort is not unique takes only the first record.
void DrainSorted(JQobjIndexTag* tag, TjqSort& sort, Integer records,
                 const std::function<void(const JQobjIndexKeyData&)>& add);

// Takes every key back from an ascending sort as its bytes (status reports,
// phase 2) and hands it on with its kind and record number, for builders
// that lay keys out as they come.
void DrainSortedBytes(JQobjIndexTag* tag, TjqSort& sort, Integer records,
                      const std::function<void(const Byte* bytes, Integer size, Byte kind, Integer record)>& add);

// The keys of several tags of one table, taken in one reading of its
// records ahead of the tags' rebuilds, each into the sort of its tag's
// format: the system reads of a large table and the copying of its records
// out of them are paid once for the tags, not once for each. While it is
// placed on an index file, a rebuild of a tag of that file takes the sort
// gathered for a tag of the same definition and key layout
// (TakeRebuildKeys), once; a tag without one reads the table itself. The
// keys are those each tag's own reading would give, in the same order, so
// the trees are the same.
class TjqGatheredKeys {
public:
    // Reads the table once for the tags given (tags without a key, or
    // whose format builds no sort, are left out); nothing for fewer than
    // two of them. The tags need only live through the constructor.
    TjqGatheredKeys(JQO_dBaseFld* table, const std::vector<JQobjIndexTag*>& tags);
    ~TjqGatheredKeys();
    TjqGatheredKeys(const TjqGatheredKeys&) = delete;
    TjqGatheredKeys& operator=(const TjqGatheredKeys&) = delete;

    // The sort gathered for a tag like this one, taken out (records takes
    // the table's record count then); none when there is none.
    std::unique_ptr<TjqSort> Take(const JQobjIndexTag* tag, Integer& records);
    bool Empty() const { return gathered_.empty(); }

private:
    struct Gathered {
        String Name, Key, Condition;
        bool Unique, Ascending;
        char Type;
        Integer Length;
        std::unique_ptr<TjqSort> Sort;
    };
    std::vector<Gathered> gathered_;
    Integer records_ = 0;
};

// What AddTag takes to make a tag again.
struct TjqTagDefinition {
    String Name, Key, Condition;
    bool Unique, Ascending;
};

// Tags whose keys one reading gathers at most: while the table is read
// each sort holds its arena and up to as much again of runs in memory
// (some 2.6 MB; the scratch that orders a run is shared), and until its
// tag is built its runs, so a file of many tags is read once per this
// many.
constexpr std::size_t MaxGatheredTags = 4;

// Keys gathered ahead, in one reading of the table, for file about to be
// given tags of these definitions by AddTag (keyed by detached tags of
// file, see JQobjIndexFile::DetachedTag); none where the file does not
// gather them (GatherKeysOnce off, a file of one order, fewer than two
// tags with keys). At most MaxGatheredTags definitions.
std::unique_ptr<TjqGatheredKeys> GatherKeysFor(JQobjIndexFile* file, const std::vector<TjqTagDefinition>& tags);

// The same for the file's own tags from place first on (at most
// MaxGatheredTags of them), about to be rebuilt.
std::unique_ptr<TjqGatheredKeys> GatherKeysOf(JQobjIndexFile* file, std::size_t first);

// Writes a tree bottom-up from keys in order for formats whose interior
// entries hold the highest key of their child (the last entry of an
// interior node only its rightmost child). One node per level is open; a
// full node is closed when the next entry for its level arrives, so no
// level is left empty at the end, and an interior node left with a lone
// entry takes one from its left sibling, so none is without keys. Nodes go
// to the tag's WriteNode at pages from the file's AllocatePage; BeforeWrite
// is called before each.
class TjqHighKeyBuilder {
public:
    explicit TjqHighKeyBuilder(JQobjIndexTag* tag) : tag_(tag) {}

    void Add(const JQobjIndexKeyData& key) { Push(0, key, key.EntryLink); }
    // Writes what is left; answers the root page, 0 when no key came.
    Integer Finish();

    std::function<void(JQobjIndexKey& node)> BeforeWrite;

private:
    struct Closed {
        Integer page = 0;
        // The block link the node's first write gave it, kept when it is
        // written again.
        Integer link = -1;
        std::vector<std::unique_ptr<JQobjIndexKeyData>> entries;
    };
    void Push(std::size_t level, const JQobjIndexKeyData& key, Integer link);
    Integer Close(std::size_t level);
    // Returns the node's link as written.
    Integer WriteAt(Integer page, std::size_t level, const std::vector<std::unique_ptr<JQobjIndexKeyData>>& entries,
                    Integer link = -1);
    void Write(JQobjIndexKey& node, Integer page, std::size_t level);
    void BalanceRightEdge(std::size_t level);

    JQobjIndexTag* tag_;
    std::vector<std::vector<std::unique_ptr<JQobjIndexKeyData>>> levels_;
    // The interior node each level closed last (level 0 unused).
    std::vector<Closed> closed_;
};

} // namespace jq6_idxfmt
