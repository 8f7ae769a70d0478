#pragma once
// The format-neutral B-tree behind every index format.
//
// JQobjIndexFile is one open index file holding one or more tags;
// JQobjIndexTag is one order (key expression, optional FOR condition,
// unique flag, direction) over a B-tree of nodes; JQobjIndexKey is one node
// held in memory, JQobjIndexKeyData one node entry. A format supplies the
// header and node codecs, the key encoding, page allocation and the
// bottom-up builder; seek, skip, ranges, insert, delete and the per-record
// update live here.
//
// Tree invariants (checked by the tests after every step):
//   - every node's entries are in key order (key, then record number in a
//     record-ordered file);
//   - an interior entry holds the last (highest) key of its child, with the
//     child's page in EntryLink;
//   - all leaves are at one depth; the root keeps its page for the life of
//     the tag (a root split moves the old root's entries into a new child);
//   - only the root may be empty, and an empty root is a leaf.
//
// Only one root-to-leaf path of a tag is held in memory: each node keeps
// at most one loaded child. Every node in memory fits its page: a node that
// an insert overfills is split at once, so the path can be written at any
// moment without further structure changes.
//
// A shared file may be changed by another program between two moves of a
// walk: a split there moves half a leaf to a page that only the new parent
// lists, and a path read before it would pass over those keys. So a walk
// of a shared file begins, and leaves the leaf in memory, under the index
// lock (which every writer holds while it writes pages), and before it
// leaves that leaf it compares the file's change counter with the one read
// with its path: another value (or a format that keeps none, or a path
// read without a lock, as a seek reads it) has the path read afresh from
// the root and the walk's place found again by its current key and record.
// Within a leaf the walk goes on in memory. Seeks take no lock, as other
// programs' seeks take none: they read the file as it stands, a file
// rebuilt in place by another program included.
//
// A walk meets every leaf once: a leaf met again in one walk (a page two
// parents list) is damage, refused as such, instead of multiplying keys.
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include "classlib/core/Scoped.h"
#include "dbase/jq6_disk.h"
#include "dbase/jq6_lcal.h"
#include "dbase/jq6_tool.h"

class JQO_dBaseFld;
class TjqExpHandler;
class TjqExpBaseObject;
class TjqlDBFFieldVars;
class JQobjIndexFile;
class JQobjIndexTag;
class TjqSort;
namespace jq6_idxfmt {
class TjqGatheredKeys;
}

// Move codes of JQobjIndexTag::Move.
inline constexpr Integer mvTop = -3;
inline constexpr Integer mvBottom = -4;
inline constexpr Integer mvNext = -1;
inline constexpr Integer mvPrior = -2;
inline constexpr Integer mvCurrent = -5;

// A seek key's EntryLink: any record, or past every equal key.
inline constexpr Integer AnyRecord = -1;
inline constexpr Integer PastEqualKeys = 0x7FFFFFFF;

class JQobjIndexKeyData : public TjqVariant {
public:
    explicit JQobjIndexKeyData(Integer size = 0) : TjqVariant(size) {}
    // Copies bytes, kind, record and link.
    void AssignKey(const JQobjIndexKeyData* source);
    void SetKeyBytes(const TjqVariant* source);
    // The bytes as a value of kind, without a temporary copy.
    void SetRaw(const Byte* bytes, Integer n, Byte kind);

    Integer EntryRecord = 0;
    Integer EntryLink = 0;
};

// A leaf a format keeps as its page bytes, searched and changed in place
// (JQobjIndexTag's packed-leaf hooks); what else it keeps is the format's.
// Its entries are decoded only for an operation that needs them all.
class JQobjPackedLeaf {
public:
    virtual ~JQobjPackedLeaf() = default;
    int Count = 0;
};

class JQobjIndexKey : public TObject {
public:
    // A page above 0 is read at once through the tag's ReadNode.
    JQobjIndexKey(JQobjIndexTag* tag, Integer page, JQobjIndexKey* parent);
    ~JQobjIndexKey() override; // no file access: the tag writes dirty nodes first

    int Count() const { return Packed ? PackedLeaf->Count : static_cast<int>(Entries.size()); }
    JQobjIndexKeyData* Entry(int i) const { return Entries[static_cast<std::size_t>(i)].get(); }
    JQobjIndexKeyData* Last() const { return Entries.back().get(); }
    bool IsLeaf() const { return NodeKind >= 3; }
    int IndexOfLink(Integer page) const;

    // The child at page on the path: the loaded one when it has that page,
    // else the loaded one is written (when dirty) and freed and page read.
    JQobjIndexKey* LoadChild(Integer page);
    // Writes dirty nodes of the path below and including this one.
    void FlushPath();
    void FreeChild();

    bool GoFirst();
    bool GoLast();
    bool Next();
    bool Prior();
    // The leaf entry at the path's position, or none.
    JQobjIndexKeyData* CurrentLeafEntry();
    // Decodes the entries of a packed leaf (Entries holds them afterwards).
    void Unpack();
    // Bit 0: the path runs through the first entry of every node; bit 1: the last.
    int Edges() const;

    std::vector<std::unique_ptr<JQobjIndexKeyData>> Entries;
    // The page bytes of a packed leaf, kept (and reused) once made.
    std::unique_ptr<JQobjPackedLeaf> PackedLeaf;
    // Entries is empty and PackedLeaf holds the node.
    bool Packed = false;
    Integer NodePage = 0;
    Integer LeftPage = -1;
    Integer RightPage = -1;
    // A node owns its one loaded child, never its parent: a root split
    // moves the root's entries down into a new child (MoveRootDown), so the
    // root node stays the tag's Root and no node made a parent above it
    // (no OwnsParent).
    JQobjIndexKey* Parent = nullptr;
    std::unique_ptr<JQobjIndexKey> Child;
    JQobjIndexTag* Tag;
    Byte NodeKind = 3;
    int Position = -1;
    bool Dirty = false;
};

class JQobjIndexTag : public TObject {
public:
    explicit JQobjIndexTag(JQobjIndexFile* file);
    ~JQobjIndexTag() override;

    // Format operations.
    virtual void ToIndexForm(JQobjIndexKeyData* key, bool trim);
    virtual Integer SetExpressions(const String& name, const String& keyExpression, bool unique, bool ascending,
                                   const String& forExpression);
    virtual bool InsertKey(JQobjIndexKeyData* key);
    virtual Integer ReadRootPage() { return RootPage; }
    virtual bool ReadNode(Integer page, JQobjIndexKey* node);
    // Reads a node of the path: decoded whole, unless the format keeps it packed.
    virtual bool LoadNode(Integer page, JQobjIndexKey* node) { return ReadNode(page, node); }
    virtual bool WriteNode(JQobjIndexKey* node);
    // Packed leaves, for a format whose LoadNode makes them. Search within
    // one (as Search does in a decoded leaf); the entry at i decoded, or
    // none when the leaf had better be decoded whole; key put in at at,
    // false when it does not go in as the page stands (the leaf is then
    // decoded and takes it the general way); the entries decoded.
    virtual int SearchPacked(JQobjIndexKey* leaf, Integer record, const TjqVariant* key, int shortResult);
    virtual JQobjIndexKeyData* PackedEntry(JQobjIndexKey*, int) { return nullptr; }
    virtual bool InsertPacked(JQobjIndexKey*, int, const JQobjIndexKeyData*) { return false; }
    virtual void UnpackNode(JQobjIndexKey* leaf);
    virtual bool ReadHeader();
    virtual void WriteHeader();
    // Compiles the key and FOR expressions read from a header and evaluates
    // them once. False when a text does not parse, its operands do not fit
    // together, or the key's type contradicts headerType ('C', 'N', 'D'; 0 for none): the header is
    // damaged. An expression that cannot be evaluated raises the engine's
    // error naming the file.
    bool CompileHeaderExpressions(char headerType);
    virtual void CompileKeyExpression();
    virtual void CompileForExpression();
    // The format's longest key, which a key expression read from a
    // header may not exceed.
    virtual Integer KeyTextLimit() const;
    // Where the key is character fields of table joined (see
    // JoinKeyFields): each one's offset in a record image and its width, so
    // that a rebuild takes keys straight from the records it reads. False
    // when the key is of another kind.
    bool JoinedFieldParts(const JQO_dBaseFld* table, std::vector<std::pair<Integer, Integer>>& parts) const;
    virtual bool EvaluateKey(JQobjIndexKeyData* key, bool& ok);
    virtual bool EvaluateFor();
    // The empty sort a rebuild of this tag fills with the table's keys, and
    // whether they go in with trailing blanks cut; none for a format that
    // does not build its tags from a sort.
    virtual std::unique_ptr<TjqSort> NewRebuildSort();
    virtual bool TrimsRebuildKeys() const { return true; }
    // How many leading entries of an overfull node go to a new page; 0 when
    // the node fits its page.
    virtual int SplitCount(JQobjIndexKey* node);
    // Rewrites one sibling link of a node that is not in memory.
    virtual void SetSiblingLink(Integer page, bool right, Integer value);
    // Whether a node emptied by a deletion stays in the tree (formats whose
    // interior pages hold real keys keep their rightmost child: its parent
    // entry carries no key of its own).
    virtual bool KeepsEmptyNode(JQobjIndexKey*) { return false; }
    // Switches keys to the other stored form a format has for some values
    // (other writers' forms of an empty date), so that an old key written
    // that way is found; false when the format has none.
    virtual bool UseAlternateForm(bool) { return false; }
    // Where a page starts in the file, for the messages about a damaged
    // one; -1 for a format whose pages are not checked for it (a page
    // number read from a damaged link would name the wrong place).
    virtual Int64 PageOffset(Integer) const { return -1; }

    // Record number found, or 0.
    Integer Seek(const JQobjIndexKeyData* key);
    // Record number of the key, or 0, the path and current key left as they
    // were; matched as the table's seeks match (its ExactMatch).
    Integer FindKeepingPosition(const JQobjIndexKeyData* key);
    Integer Move(Integer code);
    // Move by one entry (mvNext, mvPrior) for a walk that needs only the
    // record: without a range the key is not read from the entry until
    // something asks for CurrentKey's bytes (SettleCurrentKey).
    Integer StepRecord(Integer code);
    // Reads the key of the entry a StepRecord came to into CurrentKey; a
    // caller reading CurrentKey's bytes from outside calls it first.
    void SettleCurrentKey()
    {
        if (keyPending_)
            ReadCurrent();
    }
    // The record numbers of up to count entries that Move(code) (next or
    // prior) would reach from the current one, in that order, within the
    // range; the tag stays where it is. A walk reads their records ahead.
    void PeekRecords(Integer code, int count, std::vector<Integer>& records);
    // The same, handing each record number to visit, until it answers false.
    void PeekRecords(Integer code, Integer count, bool (*visit)(void* context, Integer record), void* context);
    // The record of entry i of a leaf on the path, packed or decoded; a
    // format reads it from its packed page without the key.
    virtual Integer LeafRecord(JQobjIndexKey* leaf, int i);
    // The records of up to count entries of the leaves after leaf (before
    // it), handed to visit until it answers false, read along sibling links
    // where a format's leaves have them; false when they have none.
    virtual bool PeekSiblingLeaves(JQobjIndexKey*, bool, Integer, bool (*)(void*, Integer), void*) { return false; }
    // The records of up to count entries after the path's (before it),
    // handed to visit until it answers false, read from the pages as they
    // lie from the path's own position on, no node decoded; false (nothing
    // visited) where the format has no such road or the path is not one
    // it can follow. Called with the path written.
    virtual bool PeekFromPath(bool, Integer, bool (*)(void*, Integer), void*) { return false; }
    Integer CurrentRecord(Integer recordNumber);
    bool SetRange(const TjqVariant* low, bool lowInclusive, bool partial, bool highEdgeFlag, const TjqVariant* high);
    bool RangeActive() const { return !RangeLow.IsEmpty() || !RangeHigh.IsEmpty(); }
    bool UpdateRecord(Integer recordNumber, bool appending);
    void Release();
    void LoadRoot(int mode);
    String KeyExpressionText() const;
    // Field names of the key expression, each followed by ";", in mention order.
    String KeyFieldNames() const;

    // -1 (the key is before the entry), 0 or 1 (after it), searching from
    // node down the path; positions every node on the way.
    int Search(JQobjIndexKey* node, Integer record, const TjqVariant* key, int shortResult);
    int CompareKeys(const TjqVariant* key, const TjqVariant* entry, int shortResult) const;
    // CompareKeys against an entry given as its n bytes of kind; scratch
    // takes them only when the general comparison is needed.
    int CompareToBytes(const TjqVariant* key, const Byte* bytes, Integer n, Byte kind, int shortResult,
                       JQobjIndexKeyData& scratch) const;
    // Decoded nodes of a file opened exclusively are kept when they leave
    // the path, so that coming back to a page does not decode it again.
    // Every node kept is written (clean) and detached.
    std::unique_ptr<JQobjIndexKey> TakeCachedNode(Integer page);
    void KeepNode(std::unique_ptr<JQobjIndexKey> node);
    void ForgetNode(Integer page);
    void ForgetNodes();
    // Entries of freed nodes come back here, buffers and all, for the next
    // node that is read: reading a node then allocates nothing.
    std::unique_ptr<JQobjIndexKeyData> NewEntry();
    void RecycleEntries(std::vector<std::unique_ptr<JQobjIndexKeyData>>& entries);
    // The same for the page buffers of packed leaves: a node freed hands
    // its buffer back, the next leaf read takes it (null when none is spare).
    std::unique_ptr<JQobjPackedLeaf> SparePackedLeaf();
    void RecyclePackedLeaf(std::unique_ptr<JQobjPackedLeaf>& packed);

    // Deletes the entry of exactly this key and record; false when there is none.
    bool RemoveKey(const JQobjIndexKeyData* key);
    // Deletes the key the current record image gives for the record.
    bool RemoveRecordKey(Integer recordNumber);
    // Deletes the entry at the leaf position of the path.
    void DeleteCurrent();
    JQobjIndexKey* Leaf() const;

    String IndexKind = "UNK";
    String TagName;
    String KeyExpression;
    Integer KeyLength = 0;
    Integer StrDefaultWidth = 10;
    Integer EntryLength = 0;
    Integer MaxKeys = 0;
    String ForExpression;
    JQobjIndexKeyData RangeLow;
    JQobjIndexKeyData RangeHigh;
    int RangeShortResult = -1;
    bool LowInclusive = false;
    bool HighEdgeFlag = false;
    JQobjIndexFile* IndexFile;
    Integer HeaderPage = 0;
    Integer RootPage = 0;
    std::unique_ptr<JQobjIndexKey> Root;
    bool HeaderChanged = false;
    bool Ascending = true;
    bool Unique = false;
    bool HasFor = false;
    char KeyType = 'C';
    JQobjIndexKeyData CurrentKey;
    bool AtTop = false;
    bool AtEnd = false;
    bool Updated = false;
    // Set by a format that added CurrentKey in its pages without a path in
    // memory (Root empty): the tag still stands on that entry, and the path
    // is found again from it when one is needed.
    bool StandsWithoutPath = false;
    // The walks of a shared file take the index lock (see the top of this
    // file); a compound file's directory, which changes only when the file
    // is rebuilt (its front then replaced in one write), is walked without,
    // so that a seek amid another program's rebuild follows it lock-free.
    bool WalksUnderLock = true;
    // Keys compared the other way round (formats that store a descending
    // tag in descending order).
    bool Negated = false;
    // Stored ascending and walked from the end (a descending tag of a format
    // that keeps every tag ascending): moves, edges and seeks turn round.
    bool Descending = false;
    bool Busy = false;
    std::unique_ptr<TjqExpHandler> KeyHandler;
    std::unique_ptr<TjqExpHandler> ForHandler;

protected:
    // Decoded interior nodes kept at most: what they weigh goes by their
    // entries, so a format of pages that hold more entries keeps fewer.
    void SetCachedInteriorNodes(std::size_t nodes) { maxCachedNodes_[0] = nodes; }
    // A node written in a wider layout than it was checked in splits at its flush.
    friend class JQobjIndexKey;
    // Splits node (and its ancestors) until every one fits its page;
    // answers whether anything was split.
    bool SplitOverfull(JQobjIndexKey* node);
    // Puts the separator of a node's new left half into its parent, just
    // before the entry for the node, the parent's position kept on the entry
    // it stood on. The node has a parent: a root is moved down
    // (MoveRootDown) before it splits, as the half is written with its
    // parent on the path.
    void InsertIntoParent(JQobjIndexKey* node, std::unique_ptr<JQobjIndexKeyData> separator);
    // Puts key as the separator of node in its parent, up the tree while
    // it is the parent's last entry.
    void UpdateParentKey(JQobjIndexKey* node);
    // Answers whether the path stayed as it was (no node was split).
    bool InsertAt(JQobjIndexKey* leaf, int at, const JQobjIndexKeyData* key);
    void DeleteAt(JQobjIndexKey* node, int at);
    JQO_dBaseFld* Table() const;

private:
    // Busy for the life of the scope, however it ends.
    struct BusyScope {
        explicit BusyScope(JQobjIndexTag& tag) : tag_(tag) { tag_.Busy = true; }
        ~BusyScope() { tag_.Busy = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        JQobjIndexTag& tag_;
    };
    // A key that is character fields joined with "+" is their bytes side by
    // side: it is copied from the record instead of evaluated (the general
    // road allocates for every part). False when the key is of another kind.
    bool JoinKeyFields(JQobjIndexKeyData* key) const;
    std::vector<TjqlDBFFieldVars*> keyFields_;
    // An expression of the tag compiled on the table's link, its refusals
    // naming this file.
    std::unique_ptr<TjqExpHandler> CompileExpression(const String& text) const;
    int SearchResult(const JQobjIndexKeyData* key, bool exact);
    Integer SeekDescending(const JQobjIndexKeyData* key);
    // Positions the loaded path on the last entry not past key (stored
    // form); false when every entry is past it.
    bool GoLastAtOrBefore(const TjqVariant* key, int shortResult);
    // PeekRecords without a range: the records of the leaf entries after
    // the path's (before it, backwards), leaf after leaf.
    void PeekLeafRecords(bool forward, Integer count, bool (*visit)(void* context, Integer record), void* context);
    bool ReadCurrent();
    // ReadCurrent, answering where the path stands as JQobjIndexKey::Edges
    // does; -1 when it stands on no entry.
    int ReadCurrentWithEdges();
    // CurrentKey holds only the record of the entry the path stands on.
    bool keyPending_ = false;
    int RangeCheck();
    void ApplyRangeTest();
    void StepBack();
    // One step of a walk in the stored order, onto the next (forward) or
    // prior entry; false past the end. A step that leaves the leaf of a
    // shared file is taken under the index lock, from a path as the file
    // now stands (see the top of this file).
    bool Step(bool forward);
    bool StepStaysInLeaf(bool forward) const;
    // A shared file's path read afresh, the walk standing where it stood:
    // on the entry of CurrentKey, or (when it is gone) just before the
    // entry that took its place; false when the step then runs off the end.
    bool StepFromFreshPath(bool forward);
    // The file's change counter is what it was when the path was read.
    bool PathCurrent();
    Cardinal pathCounter_ = 0;
    bool pathCounted_ = false;
    // The leaves a walk has met since it began (or turned), and the one it
    // stands in; a leaf met again raises the file's damage (leftLeaf: the
    // step began on an entry of the leaf it stood in, and left it).
    void BeginWalk();
    void MeetLeaf(bool forward, bool leftLeaf);
    std::unordered_set<Integer> walkLeaves_;
    Integer walkLeaf_ = 0;
    int walkDirection_ = 0;
    // The walk of the tag's path (its leaves met, and the change counter it
    // was read with), put aside for a walk or search on a path of its own
    // (a peek ahead, a find that keeps the position) and given back with
    // the path after it.
    struct TKeptWalk {
        explicit TKeptWalk(JQobjIndexTag& tag)
            : tag_(tag), leaves_(std::move(tag.walkLeaves_)), leaf_(tag.walkLeaf_), direction_(tag.walkDirection_),
              counter_(tag.pathCounter_), counted_(tag.pathCounted_)
        {
            // A moved-from set is only "valid but unspecified": the walk
            // on the path of its own starts from none met.
            tag.walkLeaves_.clear();
        }
        ~TKeptWalk()
        {
            tag_.walkLeaves_ = std::move(leaves_);
            tag_.walkLeaf_ = leaf_;
            tag_.walkDirection_ = direction_;
            tag_.pathCounter_ = counter_;
            tag_.pathCounted_ = counted_;
        }
        TKeptWalk(const TKeptWalk&) = delete;
        TKeptWalk& operator=(const TKeptWalk&) = delete;
        JQobjIndexTag& tag_;
        std::unordered_set<Integer> leaves_;
        Integer leaf_;
        int direction_;
        Cardinal counter_;
        bool counted_;
    };
    std::unique_ptr<JQobjIndexKey> MoveRootDown(JQobjIndexKey* root);
    // Interior nodes, fewer and passed by every search, are kept apart from
    // the leaves so that the leaves of random work do not push them out.
    // A decoded node weighs about three times its page, so memory goes
    // further as raw pages (the file's cache below): a million keys added
    // in random order read fewer pages with these few decoded nodes and
    // more raw pages than with six times the nodes, in less memory. A leaf
    // of random work seldom comes back before it would have left: a few
    // are kept, for walks that turn round.
    std::size_t maxCachedNodes_[2] = {1024, 16}; // interior, leaves
    using NodeCache = std::unordered_map<Integer, std::unique_ptr<JQobjIndexKey>>;
    NodeCache cachedNodes_[2];
    // Map nodes of nodes taken back, for the next one kept: keeping and
    // taking, done for nearly every node a search passes, then allocate nothing.
    std::vector<NodeCache::node_type> spareMapNodes_;
    // Working keys of the operations that run for every seek and update,
    // kept so that their buffers are reused.
    JQobjIndexKeyData searchKey_;
    JQobjIndexKeyData insertKey_;
    JQobjIndexKeyData newKey_;
    JQobjIndexKeyData oldKey_;
    JQobjIndexKeyData resumeKey_;
    static constexpr std::size_t MaxSpareEntries = 1024;
    std::vector<std::unique_ptr<JQobjIndexKeyData>> spareEntries_;
    static constexpr std::size_t MaxSparePackedLeaves = 8;
    std::vector<std::unique_ptr<JQobjPackedLeaf>> sparePackedLeaves_;
};

class JQobjIndexFile : public TObject {
public:
    explicit JQobjIndexFile(JQO_dBaseFld* table);
    ~JQobjIndexFile() override;

    virtual Integer AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                           const String& forExpression);
    // For the library's users: neither the table handler nor the program
    // drops a tag.
    virtual bool DeleteTag(const String& name);
    virtual Integer AllocatePage() { return -1; }
    virtual Integer FindEndOfFile() { return -1; }
    virtual bool ReadPage(Integer offset, void* buffer, Integer count);
    virtual bool WritePage(Integer offset, const void* buffer, Integer count);
    virtual void Reindex() {}
    virtual bool RenameIndex(const String& newName);
    virtual bool UpdateAllTags(Integer recordNumber, bool appending);
    virtual bool ChangedByOthers() { return false; }
    // The change counter of a shared file as it is on disk; false for a
    // format whose files keep none.
    virtual bool ReadChangeCounter(Cardinal&) { return false; }
    virtual void SetLockProtocol(Byte protocol);
    virtual void ReEncrypt();
    // A tag of this file's kind with these definitions and its key laid out
    // as AddTag lays it out (for the table's current record), which belongs
    // to no list and writes nothing: it keys records for a rebuild whose
    // keys are gathered ahead. None where AddTag would make no tag, and for
    // a file of one order, whose files are rebuilt one by one.
    virtual std::unique_ptr<JQobjIndexTag> DetachedTag(const String& name, const String& keyExpression, bool unique,
                                                       bool ascending, const String& forExpression);

    // False when the file does not exist and is not to be created.
    bool OpenIndexDisk(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                       bool readWrite, const String& defaultExtension);
    // Waits and retries in shared mode; raises "Can not Lock file %s".
    void LockIndexFile();
    // One attempt; true when held (or not shared).
    bool TryLockIndexFile();
    void UnlockIndexFile();
    // Runs work that rewrites the whole file under the whole-file lock a
    // shared file needs (raising "Can not Lock file %s" when it cannot be
    // had); the lock is let go however the work ends.
    template <class Work>
    void WithWholeFileLocked(Work&& work)
    {
        LockWholeFileOrRaise();
        {
            TScopeExit unlockWhole([&] { UnlockWholeFile(); });
            work();
        }
    }
    bool NameIs(const String& name) const;
    // The file is the table's production index: its name, with the table's
    // extension, is the table's own (folder included, without case).
    bool IsProductionIndexOf(const JQO_dBaseFld& table) const;
    int TagCount() const { return static_cast<int>(Tags.size()); }
    JQobjIndexTag* TagByName(const String& name) const;
    JQobjIndexTag* TagAt(int index) const;
    // Raises "Index file %s is corrupted" and keeps the file from further
    // writes. The message ends with the file offset of the damaged header or
    // page, given here or remembered from when the damage was first found.
    [[noreturn]] void RaiseCorrupted(Int64 offset = -1);
    // Marks the file damaged at offset (found while opening it).
    void MarkCorrupted(Int64 offset)
    {
        Corrupted = true;
        CorruptedOffset = offset;
    }
    // Pages of a file opened exclusively are kept in memory and written
    // back here (and when the cache is full, and when the file closes); a
    // shared file is read and written through at once.
    virtual void FlushPages();
    void DropPages();
    // Runs work with the pages it writes kept in memory, shared file or
    // not, then writes them (pages that follow each other in one write):
    // until then the file holds what it held. Should work fail, they are
    // dropped unwritten.
    template <class Work>
    void WithPagesGathered(Work&& work)
    {
        gathering_ = true;
        TScopeExit ended([&] {
            if (gathering_)
                DropPages();
            gathering_ = false;
        });
        work();
        JQobjIndexFile::FlushPages();
        DropPages();
        gathering_ = false;
    }
    // Near a full disk, gives a newly allocated page its room on disk at once (see the .cpp).
    void ClaimPage(Integer offset, Integer count);
    // Every tag's path and header, then the cached pages, to the file.
    void SaveAll();
    // The bytes of a cached place of a file opened exclusively, for a
    // format that searches its pages where they lie; null when the place is
    // not in the cache. They hold until another page comes into the cache.
    // checked is the format's own mark that it found the bytes sound,
    // cleared whenever they change.
    const Byte* CachedPlace(Integer offset, bool*& checked);
    // The same place's bytes to be changed where they lie, to be written
    // back later (the format keeps them sound and its mark with them);
    // null when the place is not in the cache or the file is damaged.
    Byte* ChangedPlace(Integer offset);
    // Writes of pages to the file so far (for callers tuning the cache).
    Integer PageWrites() const { return pageWrites_; }
    // Who last found the cached page at offset sound (a reader's mark),
    // so that it need not check the page again while it stays; 0 once the
    // page comes from the file or is written.
    Byte PageCheckedBy(Integer offset) const;
    void SetPageCheckedBy(Integer offset, Byte reader);
    // A reader's own mark, 1 to 255; 0 once they are used up (that reader
    // then checks every page it reads).
    Byte NewReaderMark() { return nextReaderMark_ < 255 ? ++nextReaderMark_ : 0; }
    // 4 MiB per file, held side by side in chunks that come as the file's
    // pages are used (a small file takes little). A million keys added in
    // random order touch about 40 MB of pages, far more than any cache a
    // program should keep: what counts is that the levels above the
    // leaves stay (some 3 MB for a million keys), so that a key added
    // costs about one read of its leaf, which the system serves from its
    // own cache; a cache three times the size saves hardly any time. A
    // build or a walk in key order needs only the pages at its edge.
    // Decoded nodes above take little beside it.
    static constexpr std::size_t DefaultCachePages = 8192;
    // Pages the cache of a file opened exclusively holds at most.
    std::size_t CachePages = DefaultCachePages;

    String IndexFileName;
    std::vector<std::unique_ptr<JQobjIndexTag>> Tags;
    JQO_dBaseFld* Owner;
    std::unique_ptr<JQO_DiskFile> DiskFile;
    bool RecnoOrdered = false;
    // The tags of a file rebuilt whole take their keys from one reading of
    // the table; false reads it once per tag (the road the single reading
    // must match byte for byte).
    bool GatherKeysOnce = true;
    // While tags of this file are rebuilt: their keys gathered ahead, which
    // each tag's rebuild takes instead of reading the table (see
    // jq6_idxfmt::TakeRebuildKeys); null otherwise.
    jq6_idxfmt::TjqGatheredKeys* GatheredKeys = nullptr;
    Integer NextFreePage = -1;
    bool ExactMatch = true;
    bool Valid = false;
    bool Corrupted = false;
    Int64 CorruptedOffset = -1; // where the damage was found; -1 unknown
    Byte LockProtocol = 0;
    Cardinal LockBase = 0x7FFFFFFE;
    Cardinal LockBase2 = 0x40000000;
    Cardinal LockBase3 = 0x3FFFFFFF;

private:
    // A place of the cache: the page's offset in the file (-1 when free),
    // whether it differs from the file, and whether it was used since the
    // clock hand last passed.
    struct Slot {
        Integer Offset = -1;
        bool Dirty = false;
        bool Referenced = false;
        Byte CheckedBy = 0;
        bool Checked = false;
    };
    // 1 MiB chunks, zeroed by calloc: memory of that size comes from the
    // system as pages of its own, zero until first touched (a small file
    // takes the few it uses), and goes back to it when the cache is
    // dropped, instead of staying in the heap beside what comes next.
    static constexpr std::size_t ChunkPages = 2048;
    struct FreeChunk {
        void operator()(Byte* chunk) const { std::free(chunk); }
    };
    bool Caching() const { return DiskFile && (!DiskFile->SharedMode() || gathering_); }
    void LockWholeFileOrRaise();
    std::pair<Cardinal, Cardinal> IndexLockSpan() const;
    void UnlockWholeFile();
    // The slot of the page (its bytes deciphered), read first when load is
    // set; -1 when the file ends before it. A dirty page that leaves to
    // make room is written first, with its dirty neighbours in one write.
    std::ptrdiff_t CachePage(Integer offset, bool load);
    Byte* SlotBytes(std::size_t slot) const
    {
        return chunks_[slot / ChunkPages].get() + (slot % ChunkPages) * 512;
    }
    std::size_t FreeSlot();
    // The slot of a cached page, or -1.
    std::ptrdiff_t FindSlot(Integer offset) const;
    void MapSlot(std::size_t slot);
    void UnmapSlot(std::size_t slot);
    std::size_t Home(Integer offset) const;
    // Writes the dirty pages around slot's that follow each other in the file in one write.
    void WriteRunAround(std::size_t slot);
    void WritePagesThrough(Integer offset, const Byte* plain, Integer count);
    std::vector<std::unique_ptr<Byte[], FreeChunk>> chunks_;
    std::vector<Slot> slots_;
    // Open addressing by linear probing: slot + 1 of each cached page, 0 empty.
    std::vector<Cardinal> table_;
    std::size_t hand_ = 0;
    std::vector<Byte> run_;
    std::vector<Byte> ahead_;
    // Reads the block of pages from offset on (or on from the last block)
    // into ahead_ and the cache when a miss of count bytes at offset goes
    // on in file order; answers where the block starts, or -1.
    Integer ReadAhead(Integer offset, Integer count);
    Integer lastMiss_ = -1;
    Integer missRun_ = 0;
    Integer aheadEnd_ = -1; // where the last block read ahead ends
    Integer missesAfterBlock_ = 0;
    Integer pageWrites_ = 0;
    bool gathering_ = false;
    Byte nextReaderMark_ = 0;
};

// While it lives, a shared index file's lock is held (waited for as a
// writer waits, raising "Can not Lock file %s" when it stays refused), so
// that the pages read meanwhile are the ones of one moment: writers write
// theirs under it. Nothing is locked for a file opened exclusively, nor
// when this object holds a lock of the file already.
class TjqIndexReadLock {
public:
    // Nothing is locked either when wanted is false.
    explicit TjqIndexReadLock(JQobjIndexFile& file, bool wanted = true);
    ~TjqIndexReadLock();
    TjqIndexReadLock(const TjqIndexReadLock&) = delete;
    TjqIndexReadLock& operator=(const TjqIndexReadLock&) = delete;

private:
    JQobjIndexFile* locked_ = nullptr;
};
