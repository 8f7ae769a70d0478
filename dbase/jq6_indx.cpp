#include "dbase/jq6_indx.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Files.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_dbflink.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sort.h"
#include "dbase/jq6_sql.h"

namespace {

// Not yet positioned: the first Next starts at the first entry, the first
// Prior at the last.
constexpr int kFresh = -2;
// Deeper paths than this only come from a damaged file whose links loop.
constexpr int kMaxDepth = 32;

int DepthOf(const JQobjIndexKey* node)
{
    int depth = 0;
    for (; node; node = node->Parent)
        ++depth;
    return depth;
}

// The table fields of a tree that only joins fields with "+", left to
// right; false for any other tree.
bool CollectJoinedFields(const TjqExpBaseObject* node, std::vector<TjqlDBFFieldVars*>& fields)
{
    if (!node)
        return false;
    if (const auto* op = dynamic_cast<const TjqExpOperator*>(node))
        return op->Operator == jqoPlus && CollectJoinedFields(op->Left.get(), fields) &&
               CollectJoinedFields(op->Right.get(), fields);
    const auto* var = dynamic_cast<const TjqExpFieldvar*>(node);
    auto* field = var ? dynamic_cast<TjqlDBFFieldVars*>(var->Variable) : nullptr;
    if (!field || !field->Table)
        return false;
    fields.push_back(field);
    return true;
}

// The file of an index: at program end, what the index keeps in memory
// reaches it before the registry closes the handle.
class IndexDiskFile : public JQO_DiskFile {
public:
    IndexDiskFile(JQobjIndexFile* owner, const String& name, bool readWrite, bool shared)
        : JQO_DiskFile(name, readWrite, shared), owner_(owner)
    {
    }

protected:
    void SaveBeforeExit() override
    {
        owner_->SaveAll();
        JQO_DiskFile::SaveBeforeExit();
    }

private:
    JQobjIndexFile* owner_;
};

} // namespace

// --- JQobjIndexKeyData ---------------------------------------------------------------

void JQobjIndexKeyData::SetRaw(const Byte* bytes, Integer n, Byte kind)
{
    Resize(n);
    if (n > 0 && bytes != Data) {
        if (bytes > Data || bytes + n <= Data)
            CopyKeyBytes(Data, bytes, n);
        else
            std::memmove(Data, bytes, static_cast<std::size_t>(n));
    }
    Kind = kind;
}

void JQobjIndexKeyData::SetKeyBytes(const TjqVariant* source)
{
    if (source != this)
        SetRaw(source->Data, source->IsEmpty() ? 0 : source->Size, source->Kind);
}

void JQobjIndexKeyData::AssignKey(const JQobjIndexKeyData* source)
{
    SetKeyBytes(source);
    EntryRecord = source->EntryRecord;
    EntryLink = source->EntryLink;
}

// --- JQobjIndexKey ---------------------------------------------------------------------

JQobjIndexKey::JQobjIndexKey(JQobjIndexTag* tag, Integer page, JQobjIndexKey* parent)
    : NodePage(page), Parent(parent), Tag(tag), Position(kFresh)
{
    if (page > 0) {
        if (DepthOf(this) > kMaxDepth || !tag->LoadNode(page, this))
            tag->IndexFile->RaiseCorrupted(tag->PageOffset(page));
    }
}

JQobjIndexKey::~JQobjIndexKey()
{
    Child.reset();
    Tag->RecycleEntries(Entries);
    Tag->RecyclePackedLeaf(PackedLeaf);
}

int JQobjIndexKey::IndexOfLink(Integer page) const
{
    for (int i = 0; i < Count(); ++i)
        if (Entry(i)->EntryLink == page)
            return i;
    return -1;
}

JQobjIndexKey* JQobjIndexKey::LoadChild(Integer page)
{
    if (Child && Child->NodePage == page)
        return Child.get();
    FreeChild();
    if (page <= 0 || page == NodePage)
        Tag->IndexFile->RaiseCorrupted(Tag->PageOffset(NodePage)); // this node holds the bad link
    if (auto kept = Tag->TakeCachedNode(page)) {
        if (DepthOf(this) >= kMaxDepth)
            Tag->IndexFile->RaiseCorrupted(Tag->PageOffset(page));
        kept->Parent = this;
        kept->Position = kFresh;
        Child = std::move(kept);
    } else {
        Child = std::make_unique<JQobjIndexKey>(Tag, page, this);
    }
    return Child.get();
}

void JQobjIndexKey::FlushPath()
{
    // A split below can hang a new child here (a root moved down): flush
    // until the child is the one just flushed.
    const auto flushChildren = [this] {
        for (JQobjIndexKey* flushed = nullptr; Child && Child.get() != flushed;) {
            flushed = Child.get();
            flushed->FlushPath();
        }
    };
    flushChildren();
    if (Dirty && !Tag->IndexFile->Corrupted && !Tag->WriteNode(this)) {
        // Checked in a narrower layout than it is written in (a leaf's
        // record field widens once the table's count passes what it held,
        // while the leaf stays changed in memory): split as an insert would.
        if (!Tag->SplitOverfull(this))
            Tag->IndexFile->RaiseCorrupted(Tag->PageOffset(NodePage));
        flushChildren();
        if (Dirty && !Tag->WriteNode(this))
            Tag->IndexFile->RaiseCorrupted(Tag->PageOffset(NodePage));
    }
    Dirty = false;
}

void JQobjIndexKey::FreeChild()
{
    if (!Child)
        return;
    Child->FlushPath();
    Tag->KeepNode(std::move(Child));
}

bool JQobjIndexKey::GoFirst()
{
    if (Count() == 0) {
        Position = -1;
        return false;
    }
    if (IsLeaf()) {
        Position = 0;
        return true;
    }
    for (Position = 0; Position < Count(); ++Position)
        if (LoadChild(Entry(Position)->EntryLink)->GoFirst())
            return true;
    Position = Count() - 1;
    return false;
}

bool JQobjIndexKey::GoLast()
{
    if (Count() == 0) {
        Position = -1;
        return false;
    }
    if (IsLeaf()) {
        Position = Count() - 1;
        return true;
    }
    for (Position = Count() - 1; Position >= 0; --Position)
        if (LoadChild(Entry(Position)->EntryLink)->GoLast())
            return true;
    Position = 0;
    return false;
}

bool JQobjIndexKey::Next()
{
    if (Position == kFresh)
        return GoFirst();
    if (IsLeaf()) {
        Position = std::min(Position + 1, Count());
        return Position < Count();
    }
    if (Count() == 0)
        return false;
    Position = std::clamp(Position, 0, Count() - 1);
    if (LoadChild(Entry(Position)->EntryLink)->Next())
        return true;
    while (Position + 1 < Count()) {
        ++Position;
        if (LoadChild(Entry(Position)->EntryLink)->GoFirst())
            return true;
    }
    // Past the end: the last leaf stays behind its last entry, so that a
    // Prior comes back to it.
    if (Child && Child->Position != Child->Count()) {
        Child->GoLast();
        Child->Next();
    }
    return false;
}

bool JQobjIndexKey::Prior()
{
    if (Position == kFresh)
        return GoLast();
    if (IsLeaf()) {
        Position = std::max(std::min(Position, Count()) - 1, -1);
        return Position >= 0;
    }
    if (Count() == 0)
        return false;
    Position = std::clamp(Position, 0, Count() - 1);
    if (LoadChild(Entry(Position)->EntryLink)->Prior())
        return true;
    while (Position > 0) {
        --Position;
        if (LoadChild(Entry(Position)->EntryLink)->GoLast())
            return true;
    }
    if (Child && Child->Position != -1) {
        Child->GoFirst();
        Child->Prior();
    }
    return false;
}

JQobjIndexKeyData* JQobjIndexKey::CurrentLeafEntry()
{
    JQobjIndexKey* node = this;
    while (!node->IsLeaf()) {
        if (!node->Child)
            return nullptr;
        node = node->Child.get();
    }
    if (node->Position < 0 || node->Position >= node->Count())
        return nullptr;
    if (node->Packed) {
        if (JQobjIndexKeyData* entry = Tag->PackedEntry(node, node->Position))
            return entry;
        node->Unpack();
    }
    return node->Entry(node->Position);
}

void JQobjIndexKey::Unpack()
{
    if (Packed)
        Tag->UnpackNode(this);
}

int JQobjIndexKey::Edges() const
{
    bool first = true;
    bool last = true;
    for (const JQobjIndexKey* node = this; node; node = node->IsLeaf() ? nullptr : node->Child.get()) {
        first = first && node->Position == 0;
        last = last && node->Position == node->Count() - 1;
    }
    return (first ? 1 : 0) | (last ? 2 : 0);
}

// --- JQobjIndexTag -----------------------------------------------------------------------

JQobjIndexTag::JQobjIndexTag(JQobjIndexFile* file) : IndexFile(file) {}

JQobjIndexTag::~JQobjIndexTag()
{
    // Nodes hand their entries back to this tag while they go.
    Root.reset();
    ForgetNodes();
}

std::unique_ptr<JQobjIndexKeyData> JQobjIndexTag::NewEntry()
{
    if (spareEntries_.empty())
        return std::make_unique<JQobjIndexKeyData>();
    std::unique_ptr<JQobjIndexKeyData> entry = std::move(spareEntries_.back());
    spareEntries_.pop_back();
    return entry;
}

void JQobjIndexTag::RecycleEntries(std::vector<std::unique_ptr<JQobjIndexKeyData>>& entries)
{
    for (auto& entry : entries)
        if (entry && spareEntries_.size() < MaxSpareEntries)
            spareEntries_.push_back(std::move(entry));
    entries.clear();
}

std::unique_ptr<JQobjPackedLeaf> JQobjIndexTag::SparePackedLeaf()
{
    if (sparePackedLeaves_.empty())
        return nullptr;
    std::unique_ptr<JQobjPackedLeaf> packed = std::move(sparePackedLeaves_.back());
    sparePackedLeaves_.pop_back();
    return packed;
}

void JQobjIndexTag::RecyclePackedLeaf(std::unique_ptr<JQobjPackedLeaf>& packed)
{
    if (packed && sparePackedLeaves_.size() < MaxSparePackedLeaves)
        sparePackedLeaves_.push_back(std::move(packed));
    packed.reset();
}

std::unique_ptr<JQobjIndexKey> JQobjIndexTag::TakeCachedNode(Integer page)
{
    for (auto& cache : cachedNodes_) {
        const auto it = cache.find(page);
        if (it == cache.end())
            continue;
        auto handle = cache.extract(it);
        std::unique_ptr<JQobjIndexKey> node = std::move(handle.mapped());
        if (spareMapNodes_.size() < maxCachedNodes_[0] + maxCachedNodes_[1])
            spareMapNodes_.push_back(std::move(handle));
        return node;
    }
    return nullptr;
}

void JQobjIndexTag::KeepNode(std::unique_ptr<JQobjIndexKey> node)
{
    if (!node || node->Dirty || IndexFile->Corrupted || IndexFile->DiskFile->SharedMode())
        return;
    if (node->Child)
        KeepNode(std::move(node->Child));
    node->Parent = nullptr;
    const std::size_t kind = node->IsLeaf() ? 1 : 0;
    auto& cache = cachedNodes_[kind];
    const Integer page = node->NodePage;
    NodeCache::node_type handle;
    if (cache.size() >= maxCachedNodes_[kind]) {
        handle = cache.extract(cache.begin()); // its node is freed below, its map node reused
    } else if (!spareMapNodes_.empty()) {
        handle = std::move(spareMapNodes_.back());
        spareMapNodes_.pop_back();
    }
    if (handle.empty()) {
        cache[page] = std::move(node);
        return;
    }
    ForgetNode(page); // a stale copy of the page, if any, goes first
    handle.key() = page;
    handle.mapped() = std::move(node);
    cache.insert(std::move(handle));
}

void JQobjIndexTag::ForgetNode(Integer page)
{
    for (auto& cache : cachedNodes_)
        cache.erase(page);
}

void JQobjIndexTag::ForgetNodes()
{
    for (auto& cache : cachedNodes_)
        cache.clear();
}

JQO_dBaseFld* JQobjIndexTag::Table() const
{
    return IndexFile->Owner;
}

void JQobjIndexTag::ToIndexForm(JQobjIndexKeyData*, bool) {}

std::unique_ptr<TjqSort> JQobjIndexTag::NewRebuildSort()
{
    return nullptr;
}

Integer JQobjIndexTag::SetExpressions(const String& name, const String& keyExpression, bool unique, bool ascending,
                                      const String& forExpression)
{
    TagName = name;
    KeyExpression = keyExpression;
    ForExpression = forExpression;
    Unique = unique;
    Ascending = ascending;
    HasFor = !Trim(forExpression).empty();
    CompileKeyExpression();
    CompileForExpression();
    return 0;
}

bool JQobjIndexTag::ReadNode(Integer, JQobjIndexKey*) { return false; }
bool JQobjIndexTag::WriteNode(JQobjIndexKey*) { return false; }

bool JQobjIndexTag::ReadHeader()
{
    HeaderChanged = false;
    return false;
}

void JQobjIndexTag::WriteHeader()
{
    HeaderChanged = false;
}

void JQobjIndexTag::CompileKeyExpression()
{
    KeyHandler.reset();
    keyFields_.clear();
    if (!Table() || Trim(KeyExpression).empty())
        return;
    KeyHandler = CompileExpression(KeyExpression);
    if (!CollectJoinedFields(KeyHandler->Root.get(), keyFields_))
        keyFields_.clear();
}

bool JQobjIndexTag::JoinKeyFields(JQobjIndexKeyData* key) const
{
    // Only once the general road has found the key to be text, and only
    // while every part is a character field of its table.
    if (keyFields_.empty() || KeyHandler->ResultType != jqtText)
        return false;
    // The descriptors are read directly: this runs for every record a
    // rebuild or an append keys.
    const auto width = [](const Byte* d) { return static_cast<Integer>(d[16] + 256 * d[17]); };
    Integer total = 0;
    for (const TjqlDBFFieldVars* f : keyFields_) {
        if (f->FieldNumber < 1 || f->FieldNumber > f->Table->FieldCount ||
            f->Table->Descriptor(f->FieldNumber)[11] != 'C')
            return false;
        total += width(f->Table->Descriptor(f->FieldNumber));
    }
    key->Resize(total);
    Byte* to = key->Data;
    for (const TjqlDBFFieldVars* f : keyFields_) {
        const Byte* d = f->Table->Descriptor(f->FieldNumber);
        const Integer n = width(d);
        std::memcpy(to, f->Table->CurrentBuffer + GetLE32(d + 12), static_cast<std::size_t>(n));
        to += n;
    }
    key->Kind = kvCharacter;
    return true;
}

bool JQobjIndexTag::JoinedFieldParts(const JQO_dBaseFld* table, std::vector<std::pair<Integer, Integer>>& parts) const
{
    parts.clear();
    if (keyFields_.empty() || KeyHandler->ResultType != jqtText)
        return false;
    for (const TjqlDBFFieldVars* f : keyFields_) {
        if (f->Table != table || f->FieldNumber < 1 || f->FieldNumber > table->FieldCount)
            return false;
        const Byte* d = table->Descriptor(f->FieldNumber);
        if (d[11] != 'C')
            return false;
        parts.emplace_back(static_cast<Integer>(GetLE32(d + 12)), static_cast<Integer>(d[16] + 256 * d[17]));
    }
    return true;
}

void JQobjIndexTag::CompileForExpression()
{
    ForHandler.reset();
    if (!Table() || Trim(ForExpression).empty())
        return;
    ForHandler = CompileExpression(ForExpression);
}

std::unique_ptr<TjqExpHandler> JQobjIndexTag::CompileExpression(const String& text) const
{
    Table()->ExpressionLink->DefaultWidth = StrDefaultWidth;
    auto handler = std::make_unique<TjqExpHandler>(Table()->ExpressionLink.get());
    handler->Source = IndexFile->DiskFile ? IndexFile->DiskFile->FileName() : IndexFile->IndexFileName;
    handler->SetExpression(text);
    return handler;
}

Integer JQobjIndexTag::KeyTextLimit() const
{
    return jqMaxTextLength;
}

bool JQobjIndexTag::CompileHeaderExpressions(char headerType)
{
    const auto failed = [&](const Exception& e) {
        const String file = IndexFile->DiskFile ? IndexFile->DiskFile->FileName() : IndexFile->IndexFileName;
        throw EPelmiraError(Format(jq6_cnst::SIndexExpressionFailed, file, e.Message));
    };
    try {
        CompileKeyExpression();
        CompileForExpression();
    } catch (const EPelmiraExpression&) {
        return false; // a text that does not parse: the header is damaged
    } catch (const EPelmiraError&) {
        throw;
    } catch (const Exception& e) {
        failed(e);
    }
    if (!KeyHandler)
        return true;
    try {
        JQobjIndexKeyData key;
        bool ok = false;
        EvaluateKey(&key, ok);
        // A key the expression builds can be no longer than the format's
        // keys: the file is refused by name, as for a text past the bound of
        // all expressions. (A key of the table's fields alone, grown with a
        // field's width, is left to the rebuild, which names the tag.)
        if (keyFields_.empty() && key.Kind == kvCharacter && key.Size > KeyTextLimit())
            KeyHandler->RaiseTextTooLong(KeyTextLimit());
        if (ForHandler)
            EvaluateFor();
    } catch (const EPelmiraTextTooLong&) {
        throw; // refused by its own message, which names the file and the expression
    } catch (const EPelmiraExpression&) {
        return false; // operands that do not fit together: damaged too
    } catch (const EPelmiraError&) {
        throw;
    } catch (const Exception& e) {
        failed(e); // the class library's own errors (a zero divide, a conversion)
    }
    const auto type = KeyHandler->ResultType;
    if (type == jqtUnknown || type == jqtEmpty || type == jqtAny)
        return true; // not known before a record gives a value
    const bool numeric = IsNumericType(type);
    switch (headerType) {
    case 'C': return !numeric;
    case 'N': return numeric;
    case 'D': return type == jqtDate || type == jqtDateTime;
    default: return true;
    }
}

bool JQobjIndexTag::EvaluateKey(JQobjIndexKeyData* key, bool& ok)
{
    ok = true;
    key->Size = 0;
    key->Kind = kvEmpty;
    if (!KeyHandler)
        return false;
    if (JoinKeyFields(key))
        return true;
    KeyHandler->EvaluateKey(key);
    return true;
}

bool JQobjIndexTag::EvaluateFor()
{
    if (!ForHandler)
        return false;
    Variant value;
    ForHandler->Evaluate(value);
    return ForHandler->ResultType == jqtBoolean && value.AsBoolean();
}

int JQobjIndexTag::SplitCount(JQobjIndexKey* node)
{
    return MaxKeys > 0 && node->Count() > MaxKeys ? node->Count() - node->Count() / 2 : 0;
}

void JQobjIndexTag::SetSiblingLink(Integer, bool, Integer) {}

String JQobjIndexTag::KeyExpressionText() const
{
    return KeyHandler ? KeyHandler->GetText() : String();
}

String JQobjIndexTag::KeyFieldNames() const
{
    return KeyHandler ? UpperCase(KeyHandler->ListNames(jqvkTableField)) : String();
}

namespace {

// Stored keys of one kind compare as bytes, the shorter first when one
// begins the other, as the general comparison has it; every search
// compares a few at each level. False when the general comparison is needed.
bool CompareAsBytes(const TjqVariant* key, const Byte* bytes, Integer size, Byte kind, int shortResult, int& r)
{
    if (key->Kind != kind || (kind != kvCharacter && kind != kvBinary) || key->IsEmpty() || !bytes || size == 0)
        return false;
    const Integer n = std::min(key->Size, size);
    const Integer i = FirstDifference(key->Data, bytes, n);
    r = 0;
    if (i < n)
        r = key->Data[i] < bytes[i] ? -1 : 1;
    else if (key->Size != size)
        r = key->Size < size ? (kind == kvCharacter ? (shortResult > 0) - (shortResult < 0) : -1) : 1;
    return true;
}

} // namespace

int JQobjIndexTag::CompareKeys(const TjqVariant* key, const TjqVariant* entry, int shortResult) const
{
    int r = 0;
    if (!CompareAsBytes(key, entry->Data, entry->Size, entry->Kind, shortResult, r)) {
        int position = 0;
        r = key->Compare(entry, position, CollationTable, shortResult);
    }
    return Negated ? -r : r;
}

int JQobjIndexTag::CompareToBytes(const TjqVariant* key, const Byte* bytes, Integer n, Byte kind, int shortResult,
                                  JQobjIndexKeyData& scratch) const
{
    int r = 0;
    if (CompareAsBytes(key, bytes, n, kind, shortResult, r))
        return Negated ? -r : r;
    scratch.SetRaw(bytes, n, kind);
    return CompareKeys(key, &scratch, shortResult);
}

int JQobjIndexTag::SearchPacked(JQobjIndexKey* leaf, Integer record, const TjqVariant* key, int shortResult)
{
    leaf->Unpack();
    return Search(leaf, record, key, shortResult);
}

void JQobjIndexTag::UnpackNode(JQobjIndexKey* leaf)
{
    leaf->Packed = false; // only a format that packs leaves has them to decode
}

int JQobjIndexTag::Search(JQobjIndexKey* node, Integer record, const TjqVariant* key, int shortResult)
{
    if (node->Packed)
        return SearchPacked(node, record, key, shortResult);
    node->Position = 0;
    int result = 1;
    const bool recnoOrdered = IndexFile->RecnoOrdered;
    if (recnoOrdered && node->Count() > 4) {
        // Entries ordered by key and record answer "after it" for a leading
        // run only: the scan below may start at the first one that does not.
        int low = 0;
        int high = node->Count() - 1;
        while (low < high) {
            const int middle = (low + high) / 2;
            const JQobjIndexKeyData* entry = node->Entry(middle);
            int r = CompareKeys(key, entry, shortResult);
            if (r == 0 && record == PastEqualKeys)
                r = 1;
            const Integer other = node->IsLeaf() ? entry->EntryLink : entry->EntryRecord;
            if (r == 0 && record != AnyRecord && record != other)
                r = record > other ? 1 : -1;
            if (r > 0)
                low = middle + 1;
            else
                high = middle;
        }
        node->Position = low;
    }
    while (result > 0 && node->Position < node->Count()) {
        const JQobjIndexKeyData* entry = node->Entry(node->Position);
        result = CompareKeys(key, entry, shortResult);
        if (result == 0 && record == PastEqualKeys)
            result = 1;
        if (result == 0 && record != AnyRecord && recnoOrdered && record != entry->EntryRecord)
            result = record > entry->EntryRecord ? 1 : -1;
        if (result <= 0 || node->Position == node->Count() - 1) {
            if (!node->IsLeaf()) {
                result = Search(node->LoadChild(entry->EntryLink), record, key, shortResult);
            } else if (result == 0 && record != AnyRecord && record != entry->EntryLink) {
                if (recnoOrdered)
                    result = record > entry->EntryLink ? 1 : -1;
                else
                    result = 1; // scan on over equal keys for the wanted record
            }
        }
        if (result > 0)
            ++node->Position;
    }
    if (!node->IsLeaf() && node->Position >= node->Count())
        node->Position = node->Count() - 1;
    return result;
}

JQobjIndexKey* JQobjIndexTag::Leaf() const
{
    JQobjIndexKey* node = Root.get();
    while (node && !node->IsLeaf())
        node = node->Child.get();
    return node;
}

bool JQobjIndexTag::ReadCurrent()
{
    keyPending_ = false;
    const JQobjIndexKeyData* entry = Root ? Root->CurrentLeafEntry() : nullptr;
    if (!entry) {
        CurrentKey.EntryLink = 0;
        return false;
    }
    CurrentKey.AssignKey(entry);
    return true;
}

int JQobjIndexTag::ReadCurrentWithEdges()
{
    return ReadCurrent() ? Root->Edges() : -1;
}

bool JQobjIndexTag::RemoveKey(const JQobjIndexKeyData* key)
{
    SettleCurrentKey();
    if (SearchResult(key, true) != 0 || !ReadCurrent())
        return false;
    DeleteCurrent();
    return true;
}

bool JQobjIndexTag::RemoveRecordKey(Integer recordNumber)
{
    const bool wasLoaded = Root != nullptr;
    JQobjIndexKeyData& key = oldKey_;
    bool ok = false;
    EvaluateKey(&key, ok);
    key.EntryRecord = recordNumber;
    key.EntryLink = recordNumber;
    bool removed = false;
    {
        const BusyScope busy(*this);
        removed = RemoveKey(&key);
    }
    if (!wasLoaded)
        Release();
    return removed;
}

void JQobjIndexTag::Release()
{
    keyPending_ = false; // the key goes with the path
    if (Root) {
        std::unique_ptr<JQobjIndexKey> path = std::move(Root);
        path->FlushPath();
        KeepNode(std::move(path));
    }
    if (HeaderChanged && !IndexFile->Corrupted)
        WriteHeader();
    CurrentKey.EntryLink = 0;
    StandsWithoutPath = false;
}

void JQobjIndexTag::LoadRoot(int mode)
{
    // The entry the tag stands on without a path: its key is sought again.
    SettleCurrentKey();
    const bool resume = mode == 1 && !Root && StandsWithoutPath && CurrentKey.EntryLink > 0;
    if (resume)
        resumeKey_.AssignKey(&CurrentKey);
    // Nobody else changes a file opened exclusively: the path in memory
    // stays valid and is only positioned again.
    if (!Root || IndexFile->DiskFile->SharedMode()) {
        Release();
        // Read before the pages, and trusted only under a lock of the file,
        // which keeps writers out while they are read: a path read without
        // one (a seek) is found again when its walk first leaves its leaf.
        pathCounted_ = IndexFile->DiskFile->SharedMode() && IndexFile->DiskFile->LockCount() > 0 &&
                       IndexFile->ReadChangeCounter(pathCounter_);
        RootPage = ReadRootPage();
        if (auto kept = TakeCachedNode(RootPage)) {
            kept->Position = -2;
            Root = std::move(kept);
        } else {
            Root = std::make_unique<JQobjIndexKey>(this, RootPage, nullptr);
        }
    } else {
        CurrentKey.EntryLink = 0;
    }
    if (mode == 0) {
        if (Root->GoFirst())
            ReadCurrent();
        BeginWalk();
        return;
    }
    if (mode != 1)
        return;
    bool found =
        resume && Root->Count() > 0 && Search(Root.get(), resumeKey_.EntryLink, &resumeKey_, -1) == 0 && ReadCurrent();
    JQO_dBaseFld* table = Table();
    if (!found && table && KeyHandler && table->RecordNumber > 0 && table->RecordNumber <= table->RecordCount &&
        Root->Count() > 0) {
        JQobjIndexKeyData key;
        bool ok = false;
        try {
            EvaluateKey(&key, ok);
        } catch (const EPelmiraExpression&) {
            ok = false;
        }
        if (ok) {
            ToIndexForm(&key, true);
            found = Search(Root.get(), table->RecordNumber, &key, -1) == 0 && ReadCurrent();
        }
    }
    if (!found && Root->GoFirst())
        ReadCurrent();
    BeginWalk();
}

int JQobjIndexTag::RangeCheck()
{
    SettleCurrentKey();
    if (!RangeActive())
        return 0;
    if (AtEnd)
        return 1;
    if (AtTop)
        return -1;
    int h = 0;
    if (!RangeHigh.IsEmpty())
        h = CompareKeys(&RangeHigh, &CurrentKey, RangeShortResult);
    if (HighEdgeFlag && h == 0)
        h = 1;
    if (h <= 0)
        return h;
    int l = RangeLow.IsEmpty() ? -1 : CompareKeys(&RangeLow, &CurrentKey, 0);
    if (LowInclusive && l == 0)
        l = -1;
    return l + 1;
}

void JQobjIndexTag::ApplyRangeTest()
{
    if (!RangeActive() || AtTop || AtEnd)
        return;
    if (!RangeHigh.IsEmpty() && CompareKeys(&RangeHigh, &CurrentKey, RangeShortResult) < 0)
        AtEnd = true;
    else if (!RangeLow.IsEmpty() && CompareKeys(&RangeLow, &CurrentKey, 0) > 0)
        AtTop = true;
}

Integer JQobjIndexTag::Move(Integer code)
{
    SettleCurrentKey();
    if (Descending) {
        if (code == mvTop || code == mvBottom)
            code = code == mvTop ? mvBottom : mvTop;
        else if (code == mvNext || code == mvPrior)
            code = code == mvNext ? mvPrior : mvNext;
    }
    AtTop = false;
    AtEnd = false;
    bool found = false;
    switch (code) {
    case mvTop: {
        const TjqIndexReadLock lock(*IndexFile, WalksUnderLock);
        LoadRoot(2);
        if (RangeLow.IsEmpty() || Busy) {
            found = Root->GoFirst() && ReadCurrent();
        } else if (Search(Root.get(), AnyRecord, &RangeLow, 0) != 1) {
            found = ReadCurrent();
        }
        if (!found)
            AtTop = AtEnd = true;
        BeginWalk();
        break;
    }
    case mvBottom: {
        const TjqIndexReadLock lock(*IndexFile, WalksUnderLock);
        LoadRoot(2);
        if (RangeHigh.IsEmpty() || Busy) {
            found = Root->GoLast() && ReadCurrent();
        } else {
            found = GoLastAtOrBefore(&RangeHigh, RangeShortResult);
        }
        if (!found)
            AtTop = AtEnd = true;
        BeginWalk();
        break;
    }
    case mvNext:
        found = Step(true) && ReadCurrent();
        AtEnd = !found;
        break;
    case mvPrior:
        found = Step(false) && ReadCurrent();
        AtTop = !found;
        break;
    default:
        if (!Root)
            LoadRoot(1);
        found = ReadCurrent();
        AtTop = AtEnd = !found;
        break;
    }
    if (found)
        ApplyRangeTest();
    if (AtTop || AtEnd) {
        if (code == mvTop || code == mvBottom)
            AtTop = AtEnd = true;
        CurrentKey.EntryLink = 0;
    }
    if (Descending)
        std::swap(AtTop, AtEnd);
    return CurrentKey.EntryLink;
}

Integer JQobjIndexTag::StepRecord(Integer code)
{
    if (RangeActive() || (code != mvNext && code != mvPrior))
        return Move(code);
    if (Descending)
        code = code == mvNext ? mvPrior : mvNext;
    AtTop = false;
    AtEnd = false;
    Integer record = 0;
    if (Step(code == mvNext)) {
        JQobjIndexKey* leaf = Leaf();
        if (leaf && leaf->Position >= 0 && leaf->Position < leaf->Count())
            record = LeafRecord(leaf, leaf->Position);
        if (record > 0) {
            CurrentKey.EntryLink = record;
            keyPending_ = true;
        } else if (ReadCurrent()) {
            record = CurrentKey.EntryLink;
        }
    }
    if (record <= 0) {
        (code == mvNext ? AtEnd : AtTop) = true;
        keyPending_ = false;
        CurrentKey.EntryLink = 0;
        record = 0;
    }
    if (Descending)
        std::swap(AtTop, AtEnd);
    return record;
}

bool JQobjIndexTag::StepStaysInLeaf(bool forward) const
{
    const JQobjIndexKey* leaf = Leaf();
    if (!leaf || leaf->Position == kFresh)
        return false;
    return forward ? leaf->Position >= -1 && leaf->Position + 1 < leaf->Count()
                   : std::min(leaf->Position, leaf->Count()) - 1 >= 0;
}

bool JQobjIndexTag::PathCurrent()
{
    Cardinal counter = 0;
    return pathCounted_ && IndexFile->ReadChangeCounter(counter) && counter == pathCounter_;
}

bool JQobjIndexTag::Step(bool forward)
{
    if (Root && StepStaysInLeaf(forward))
        return forward ? Root->Next() : Root->Prior(); // in memory, within the leaf met already
    const JQobjIndexKey* leaf = Root ? Leaf() : nullptr;
    const bool fromEntry = leaf && leaf->Position >= 0 && leaf->Position < leaf->Count();
    bool found = false;
    if (!IndexFile->DiskFile->SharedMode() || !WalksUnderLock) {
        if (!Root)
            LoadRoot(1);
        found = forward ? Root->Next() : Root->Prior();
    } else {
        const TjqIndexReadLock lock(*IndexFile);
        if (!Root)
            LoadRoot(1);
        else if (!PathCurrent())
            return StepFromFreshPath(forward);
        found = forward ? Root->Next() : Root->Prior();
    }
    if (found)
        MeetLeaf(forward, fromEntry);
    return found;
}

bool JQobjIndexTag::StepFromFreshPath(bool forward)
{
    SettleCurrentKey();
    const JQobjIndexKey* leaf = Leaf();
    const bool onEntry = CurrentKey.EntryLink > 0 && leaf && leaf->Position >= 0 && leaf->Position < leaf->Count();
    // Past the end (before the first entry) a step on stays there; from a
    // path not yet positioned, or the other way, it goes to the first
    // (last) entry as the file now stands.
    if (!onEntry && leaf && leaf->Position != kFresh) {
        const bool pastEnd = leaf->Position >= leaf->Count();
        if (pastEnd == forward)
            return false;
    }
    if (onEntry)
        resumeKey_.AssignKey(&CurrentKey);
    LoadRoot(2);
    bool found = false;
    if (!onEntry) {
        found = forward ? Root->GoFirst() : Root->GoLast();
    } else if (Root->Count() > 0) {
        const int r = Search(Root.get(), resumeKey_.EntryLink, &resumeKey_, -1);
        // r = 0: on the entry, the step goes from it; r < 0: on the entry
        // after the one gone, which is the next one; r > 0: past the end.
        if (r == 0)
            found = forward ? Root->Next() : Root->Prior();
        else if (forward)
            found = r < 0;
        else
            found = Root->Prior();
    }
    BeginWalk();
    return found;
}

void JQobjIndexTag::BeginWalk()
{
    walkLeaves_.clear();
    walkDirection_ = 0;
    const JQobjIndexKey* leaf = Leaf();
    walkLeaf_ = leaf ? leaf->NodePage : 0;
    if (walkLeaf_ > 0)
        walkLeaves_.insert(walkLeaf_);
}

void JQobjIndexTag::MeetLeaf(bool forward, bool leftLeaf)
{
    const JQobjIndexKey* leaf = Leaf();
    if (!leaf || leaf->NodePage <= 0)
        return;
    if (leaf->NodePage == walkLeaf_) {
        // Leaving a leaf's last entry onto the same page: its parent lists it twice.
        if (leftLeaf)
            IndexFile->RaiseCorrupted(PageOffset(walkLeaf_));
        return;
    }
    const int direction = forward ? 1 : -1;
    if (direction != walkDirection_) {
        // A walk that turns comes back over the leaves it met.
        walkLeaves_.clear();
        if (walkLeaf_ > 0)
            walkLeaves_.insert(walkLeaf_);
        walkDirection_ = direction;
    }
    walkLeaf_ = leaf->NodePage;
    if (!walkLeaves_.insert(walkLeaf_).second)
        IndexFile->RaiseCorrupted(PageOffset(walkLeaf_)); // a page two parents list
}

Integer JQobjIndexTag::CurrentRecord(Integer recordNumber)
{
    if ((!Root && !StandsWithoutPath) || CurrentKey.EntryLink != recordNumber) {
        // A stand on another entry is not taken up again: the record asked
        // for is sought by its own key.
        StandsWithoutPath = false;
        LoadRoot(1);
    }
    return CurrentKey.EntryLink;
}

int JQobjIndexTag::SearchResult(const JQobjIndexKeyData* key, bool exact)
{
    SettleCurrentKey();
    AtTop = false;
    AtEnd = false;
    CurrentKey.EntryLink = 0;
    LoadRoot(2);
    int r = 1;
    if (Root->Count() > 0) {
        searchKey_.AssignKey(key);
        ToIndexForm(&searchKey_, true);
        r = Search(Root.get(), key->EntryLink, &searchKey_, exact || Busy ? -1 : 0);
    }
    BeginWalk();
    return r;
}

bool JQobjIndexTag::GoLastAtOrBefore(const TjqVariant* key, int shortResult)
{
    const int r = Search(Root.get(), PastEqualKeys, key, shortResult);
    if (r < 0)
        return Root->Prior() && ReadCurrent();
    if (r == 0)
        return ReadCurrent();
    return Root->GoLast() && ReadCurrent();
}

Integer JQobjIndexTag::SeekDescending(const JQobjIndexKeyData* key)
{
    // Walked from the end, the first match is the last equal key stored,
    // and a soft seek stops at the greatest key below the one sought.
    SettleCurrentKey();
    const int shortResult = IndexFile->ExactMatch ? -1 : 0;
    AtTop = false;
    AtEnd = false;
    CurrentKey.EntryLink = 0;
    bool found = false;
    LoadRoot(2);
    if (Root->Count() > 0) {
        searchKey_.AssignKey(key);
        ToIndexForm(&searchKey_, true);
        found = GoLastAtOrBefore(&searchKey_, shortResult);
    }
    BeginWalk();
    if (!found) {
        AtEnd = true;
        CurrentKey.EntryLink = 0;
        return 0;
    }
    const bool match = CompareKeys(&searchKey_, &CurrentKey, shortResult) == 0;
    const int range = RangeCheck();
    if (match && range == 0)
        return CurrentKey.EntryLink;
    // An equal key outside the range is no find; a key below the range's
    // low end lies past the end of the walk from the top down.
    if (match || range > 0)
        AtEnd = true;
    return 0;
}

Integer JQobjIndexTag::Seek(const JQobjIndexKeyData* key)
{
    if (Table())
        IndexFile->ExactMatch = Table()->ExactMatch;
    if (Descending)
        return SeekDescending(key);
    const int r = SearchResult(key, IndexFile->ExactMatch);
    // The entry without its edges: a seek's marks come from the search and
    // the range alone.
    if (r > 0 || !ReadCurrent()) {
        AtEnd = true;
        CurrentKey.EntryLink = 0;
        return 0;
    }
    const int range = RangeCheck();
    if (r == 0 && range == 0)
        return CurrentKey.EntryLink;
    if (r == 0 || range == -1)
        AtEnd = true;
    // The path stays on the next greater key, which a soft seek goes to.
    return 0;
}

Integer JQobjIndexTag::FindKeepingPosition(const JQobjIndexKeyData* key)
{
    SettleCurrentKey();
    if (Root)
        Root->FlushPath();
    std::unique_ptr<JQobjIndexKey> saved = std::move(Root);
    // Matched as the table's seeks match; a file without a table matches
    // whole keys.
    IndexFile->ExactMatch = Table() ? Table()->ExactMatch : true;
    JQobjIndexKeyData current;
    current.AssignKey(&CurrentKey);
    const bool top = AtTop;
    const bool end = AtEnd;
    Integer found = 0;
    {
        const TKeptWalk keptWalk(*this);
        TScopeExit putBack([&] {
            ForgetNodes(); // copies of pages the kept path holds
            Root = std::move(saved);
        });
        const int r = SearchResult(key, IndexFile->ExactMatch);
        if (r == 0 && ReadCurrent() && RangeCheck() == 0)
            found = CurrentKey.EntryLink;
        Release();
    }
    CurrentKey.AssignKey(&current);
    AtTop = top;
    AtEnd = end;
    return found;
}

void JQobjIndexTag::PeekRecords(Integer code, int count, std::vector<Integer>& records)
{
    records.clear();
    PeekRecords(
        code, count,
        [](void* context, Integer record) {
            static_cast<std::vector<Integer>*>(context)->push_back(record);
            return true;
        },
        &records);
}

void JQobjIndexTag::PeekRecords(Integer code, Integer count, bool (*visit)(void* context, Integer record),
                                void* context)
{
    if (!Root || CurrentKey.EntryLink <= 0 || count <= 0)
        return;
    SettleCurrentKey();
    // The path's changes reach the pages first: the walk ahead reads them.
    Root->FlushPath();
    if (!RangeActive() && PeekFromPath((code == mvNext) != Descending, count, visit, context))
        return;
    // The walk goes on a path of its own, so the one the tag stands on
    // keeps every position.
    std::unique_ptr<JQobjIndexKey> saved = std::move(Root);
    // Matched as the table's seeks match; a file without a table matches
    // whole keys.
    IndexFile->ExactMatch = Table() ? Table()->ExactMatch : true;
    JQobjIndexKeyData current;
    current.AssignKey(&CurrentKey);
    current.EntryRecord = CurrentKey.EntryRecord;
    current.EntryLink = CurrentKey.EntryLink;
    const bool top = AtTop;
    const bool end = AtEnd;
    // The tag comes back to its own path and position however the walk ends.
    TScopeExit restore([&] {
        Root = std::move(saved);
        CurrentKey.AssignKey(&current);
        CurrentKey.EntryRecord = current.EntryRecord;
        CurrentKey.EntryLink = current.EntryLink;
        AtTop = top;
        AtEnd = end;
    });
    // Decoded copies of pages the kept path holds must not stay.
    TScopeExit forget([&] { ForgetNodes(); });
    // The walk ahead is none of the tag's own walk.
    const TKeptWalk keptWalk(*this);
    LoadRoot(2);
    if (Root->Count() > 0 && Search(Root.get(), current.EntryLink, &current, -1) == 0 && ReadCurrent() &&
        CurrentKey.EntryLink == current.EntryLink) {
        if (RangeActive()) {
            for (Integer i = 0; i < count; ++i) {
                const Integer record = Move(code);
                if (record <= 0 || !visit(context, record))
                    break;
            }
        } else {
            PeekLeafRecords((code == mvNext) != Descending, count, visit, context);
        }
    }
    Release();
}

void JQobjIndexTag::PeekLeafRecords(bool forward, Integer count, bool (*visit)(void* context, Integer record),
                                    void* context)
{
    // Without a range every leaf entry is a step of Move: the records are
    // taken from the leaves as they lie, without the keys.
    JQobjIndexKey* leaf = Leaf();
    if (!leaf)
        return;
    int i = leaf->Position + (forward ? 1 : -1);
    for (Integer visited = 0; visited < count;) {
        const int n = leaf->Count();
        for (; i >= 0 && i < n && visited < count; i += forward ? 1 : -1, ++visited) {
            const Integer record = LeafRecord(leaf, i);
            if (record <= 0 || !visit(context, record))
                return;
        }
        if (visited >= count || n == 0 || PeekSiblingLeaves(leaf, forward, count - visited, visit, context))
            return;
        leaf->Position = forward ? n - 1 : 0;
        if (!(forward ? Root->Next() : Root->Prior()))
            return;
        leaf = Leaf();
        i = leaf->Position;
    }
}

Integer JQobjIndexTag::LeafRecord(JQobjIndexKey* leaf, int i)
{
    if (leaf->Packed) {
        if (const JQobjIndexKeyData* entry = PackedEntry(leaf, i))
            return entry->EntryLink;
        leaf->Unpack();
    }
    return leaf->Entry(i)->EntryLink;
}

bool JQobjIndexTag::SetRange(const TjqVariant* low, bool lowInclusive, bool partial, bool highEdgeFlag,
                             const TjqVariant* high)
{
    auto encode = [this](const TjqVariant* bound, JQobjIndexKeyData& out) {
        out.Size = 0;
        out.Kind = kvEmpty;
        if (!bound || bound->IsEmpty())
            return;
        out.SetKeyBytes(bound);
        const String text = Trim(bound->AsString());
        ToIndexForm(&out, !text.empty());
    };
    JQobjIndexKeyData newLow, newHigh;
    encode(low, newLow);
    encode(high, newHigh);
    auto same = [this](const JQobjIndexKeyData& a, const JQobjIndexKeyData& b) {
        if (a.IsEmpty() || b.IsEmpty())
            return a.IsEmpty() == b.IsEmpty();
        return a.Size == b.Size && std::memcmp(a.Data, b.Data, static_cast<std::size_t>(a.Size)) == 0;
    };
    // A change of the matching rule alone is a change of the range too.
    if (same(newLow, RangeLow) && same(newHigh, RangeHigh) && RangeShortResult == (partial ? 0 : -1) &&
        LowInclusive == lowInclusive && HighEdgeFlag == highEdgeFlag)
        return false;
    RangeLow.Size = 0;
    RangeLow.Kind = kvEmpty;
    RangeHigh.Size = 0;
    RangeHigh.Kind = kvEmpty;
    RangeShortResult = partial ? 0 : -1;
    LowInclusive = lowInclusive;
    HighEdgeFlag = highEdgeFlag;
    if (!newLow.IsEmpty())
        RangeLow.AssignKey(&newLow);
    if (!newHigh.IsEmpty())
        RangeHigh.AssignKey(&newHigh);
    Move(mvTop);
    return true;
}

void JQobjIndexTag::StepBack()
{
    SettleCurrentKey();
    if (Root)
        Root->Prior();
}

bool JQobjIndexTag::InsertKey(JQobjIndexKeyData* key)
{
    SettleCurrentKey();
    if (!Busy || !Root)
        LoadRoot(0);
    if (!Root)
        return false;
    JQobjIndexKeyData& copy = insertKey_;
    copy.AssignKey(key);
    ToIndexForm(&copy, true);
    AtTop = false;
    AtEnd = false;
    const bool recnoOrdered = IndexFile->RecnoOrdered;
    Integer record = recnoOrdered ? key->EntryLink : (Negated ? 0 : PastEqualKeys);
    if (Unique) {
        if (Search(Root.get(), AnyRecord, &copy, -1) == 0)
            return false;
        if (recnoOrdered)
            record = key->EntryLink;
    }
    const int r = Search(Root.get(), record, &copy, -1);
    JQobjIndexKey* leaf = Leaf();
    const int at = r > 0 ? leaf->Count() : std::clamp(leaf->Position, 0, leaf->Count());
    // Stand on the new entry: the path is already there unless a split moved it.
    if (!InsertAt(leaf, at, &copy) && Search(Root.get(), record, &copy, -1) != 0 && !recnoOrdered)
        StepBack();
    if (const int edges = ReadCurrentWithEdges(); edges >= 0) {
        // A key put behind every other one stands at the end only, even as
        // the first key of an empty tree.
        AtTop = r <= 0 && (edges & 1) != 0;
        AtEnd = (edges & 2) != 0;
        if (Descending)
            std::swap(AtTop, AtEnd);
    }
    BeginWalk(); // the tree has changed under the leaves met
    return true;
}

bool JQobjIndexTag::InsertAt(JQobjIndexKey* leaf, int at, const JQobjIndexKeyData* key)
{
    if (leaf->Packed) {
        // In its page bytes when it fits: nothing to split then.
        if (InsertPacked(leaf, at, key)) {
            leaf->Position = at;
            leaf->Dirty = true;
            if (at == leaf->Count() - 1 && leaf->Parent)
                UpdateParentKey(leaf);
            return true;
        }
        leaf->Unpack();
    }
    auto entry = NewEntry();
    entry->AssignKey(key);
    leaf->Entries.insert(leaf->Entries.begin() + at, std::move(entry));
    leaf->Position = at;
    leaf->Dirty = true;
    if (at == leaf->Count() - 1 && leaf->Parent)
        UpdateParentKey(leaf);
    return !SplitOverfull(leaf);
}

void JQobjIndexTag::UpdateParentKey(JQobjIndexKey* node)
{
    for (JQobjIndexKey* n = node; n->Parent && n->Count() > 0; n = n->Parent) {
        JQobjIndexKey* parent = n->Parent;
        parent->Dirty = true;
        const JQobjIndexKeyData* last = n->Packed ? PackedEntry(n, n->Count() - 1) : nullptr;
        if (!last) {
            n->Unpack();
            last = n->Last();
        }
        const int i = parent->IndexOfLink(n->NodePage);
        if (i < 0) {
            // The parent grows by an entry here: past what a node holds, it
            // is split as it is written (JQobjIndexKey::FlushPath), since
            // no format writes a node fuller than it takes.
            auto entry = std::make_unique<JQobjIndexKeyData>();
            entry->AssignKey(last);
            entry->EntryLink = n->NodePage;
            parent->Entries.push_back(std::move(entry));
            return;
        }
        JQobjIndexKeyData* separator = parent->Entry(i);
        separator->SetKeyBytes(last);
        separator->EntryRecord = last->EntryRecord;
        if (i != parent->Count() - 1)
            return;
    }
}

std::unique_ptr<JQobjIndexKey> JQobjIndexTag::MoveRootDown(JQobjIndexKey* root)
{
    // The root keeps its page: its entries move into a new child below it.
    // The root is the node given: a path being released is no longer Root.
    root->Unpack();
    auto child = std::make_unique<JQobjIndexKey>(this, 0, root);
    child->NodePage = IndexFile->AllocatePage();
    child->NodeKind = root->IsLeaf() ? 3 : 2;
    child->Entries = std::move(root->Entries);
    child->Position = root->Position;
    child->Child = std::move(root->Child);
    if (child->Child)
        child->Child->Parent = child.get();
    child->Dirty = true;
    root->Entries.clear();
    auto separator = std::make_unique<JQobjIndexKeyData>();
    separator->AssignKey(child->Last());
    separator->EntryLink = child->NodePage;
    root->Entries.push_back(std::move(separator));
    root->NodeKind = 2;
    root->Position = 0;
    root->Dirty = true;
    return child;
}

void JQobjIndexTag::InsertIntoParent(JQobjIndexKey* node, std::unique_ptr<JQobjIndexKeyData> separator)
{
    JQobjIndexKey* parent = node->Parent;
    const int at = parent->IndexOfLink(node->NodePage);
    parent->Entries.insert(parent->Entries.begin() + (at < 0 ? parent->Count() : at), std::move(separator));
    if (parent->Position >= at && at >= 0)
        ++parent->Position;
    parent->Dirty = true;
}

bool JQobjIndexTag::SplitOverfull(JQobjIndexKey* node)
{
    bool anySplit = false;
    for (;;) {
        node->Unpack();
        bool split = false;
        for (int n = SplitCount(node); n > 0; n = SplitCount(node)) {
            if (!node->Parent) {
                node->Child = MoveRootDown(node);
                node = node->Child.get();
                anySplit = true;
                continue;
            }
            JQobjIndexKey* parent = node->Parent;
            JQobjIndexKey left(this, 0, parent);
            left.NodePage = IndexFile->AllocatePage();
            left.NodeKind = node->IsLeaf() ? 3 : 2;
            left.Entries.assign(std::make_move_iterator(node->Entries.begin()),
                                std::make_move_iterator(node->Entries.begin() + n));
            node->Entries.erase(node->Entries.begin(), node->Entries.begin() + n);
            left.LeftPage = node->LeftPage;
            left.RightPage = node->NodePage;
            if (node->LeftPage != -1)
                SetSiblingLink(node->LeftPage, true, left.NodePage);
            node->LeftPage = left.NodePage;
            if (node->Child && node->IndexOfLink(node->Child->NodePage) < 0)
                node->FreeChild();
            node->Position = std::clamp(node->Position - n, 0, node->Count() - 1);
            node->Dirty = true;
            ForgetNode(left.NodePage);
            if (!WriteNode(&left))
                IndexFile->RaiseCorrupted(PageOffset(left.NodePage));
            auto separator = std::make_unique<JQobjIndexKeyData>();
            separator->AssignKey(left.Last());
            separator->EntryLink = left.NodePage;
            InsertIntoParent(node, std::move(separator));
            split = true;
            anySplit = true;
        }
        if (!split || !node->Parent)
            return anySplit;
        node = node->Parent;
    }
}

void JQobjIndexTag::DeleteCurrent()
{
    SettleCurrentKey();
    JQobjIndexKey* leaf = Leaf();
    if (leaf && leaf->Position >= 0 && leaf->Position < leaf->Count())
        DeleteAt(leaf, leaf->Position);
    BeginWalk(); // the tree has changed under the leaves met
}

void JQobjIndexTag::DeleteAt(JQobjIndexKey* node, int at)
{
    node->Unpack();
    const bool wasLast = at == node->Count() - 1;
    node->Entries.erase(node->Entries.begin() + at);
    node->Dirty = true;
    JQobjIndexKey* parent = node->Parent;
    if (node->Count() == 0) {
        if (!parent) {
            node->Child.reset();
            node->NodeKind = 3; // an empty root is a leaf
            node->Position = -1;
            return;
        }
        if (KeepsEmptyNode(node)) {
            node->Position = -1;
            return;
        }
        // The emptied node leaves the tree: its neighbours link past it, so
        // a reader that walks the leaves never meets its stale page.
        if (node->LeftPage != -1)
            SetSiblingLink(node->LeftPage, true, node->RightPage);
        if (node->RightPage != -1)
            SetSiblingLink(node->RightPage, false, node->LeftPage);
        const int i = parent->IndexOfLink(node->NodePage);
        ForgetNode(node->NodePage);
        node->Dirty = false;
        parent->Child.reset(); // node is gone from here on
        if (i >= 0)
            DeleteAt(parent, i);
        return;
    }
    node->Position = std::clamp(node->Position, 0, node->Count() - 1);
    if (wasLast && parent)
        UpdateParentKey(node);
    // A compressed leaf can grow by losing a key: the key after it must
    // now store the bytes it shared with the one removed. A leaf packed
    // full by another writer then no longer fits its page and is split as
    // an insert splits it.
    if (node->IsLeaf())
        SplitOverfull(node);
}

bool JQobjIndexTag::UpdateRecord(Integer recordNumber, bool appending)
{
    Updated = false;
    JQO_dBaseFld* table = Table();
    if (!table || table->BeforeImage.empty() || !(HasFor || table->RecordModified))
        return false;
    SettleCurrentKey();
    const bool wasLoaded = Root != nullptr || StandsWithoutPath;
    {
        const BusyScope busy(*this);
        const bool passes = HasFor ? EvaluateFor() : true;
        JQobjIndexKeyData& fresh = newKey_;
        bool ok = false;
        EvaluateKey(&fresh, ok);
        fresh.EntryRecord = recordNumber;
        fresh.EntryLink = recordNumber;
        if (appending) {
            if (passes) {
                LoadRoot(2);
                InsertKey(&fresh);
                Updated = true;
            }
        } else {
            JQobjIndexKeyData& old = oldKey_;
            Byte* const buffer = table->CurrentBuffer;
            table->CurrentBuffer = table->BeforeImage.data();
            {
                TScopeExit restoreBuffer([&] { table->CurrentBuffer = buffer; });
                EvaluateKey(&old, ok);
            }
            old.EntryRecord = recordNumber;
            old.EntryLink = recordNumber;
            // The old entry is looked for by key and record, whatever range is set.
            bool found = SearchResult(&old, true) == 0 && ReadCurrent();
            if (!found && UseAlternateForm(true)) {
                TScopeExit plainForm([&] { UseAlternateForm(false); });
                found = SearchResult(&old, true) == 0 && ReadCurrent();
            }
            // Compared in stored form; the search key buffer is free again here.
            JQobjIndexKeyData& a = insertKey_;
            JQobjIndexKeyData& b = searchKey_;
            a.AssignKey(&fresh);
            b.AssignKey(&old);
            ToIndexForm(&a, true);
            ToIndexForm(&b, true);
            int position = 0;
            const bool sameKey = a.Size == b.Size && a.Compare(&b, position, CollationTable, -1) == 0;
            if (!sameKey || !passes) {
                if (found) {
                    DeleteCurrent();
                    Updated = true;
                }
                if (passes) {
                    InsertKey(&fresh);
                    Updated = true;
                }
            } else if (!found) {
                InsertKey(&fresh);
                Updated = true;
            }
        }
    }
    if (!wasLoaded)
        Release();
    else if (Root && IndexFile->DiskFile->SharedMode())
        Root->FlushPath(); // others must see the change before the index lock goes
    BeginWalk(); // the tree has changed under the leaves met
    return Updated;
}

// --- JQobjIndexFile ----------------------------------------------------------------------

JQobjIndexFile::JQobjIndexFile(JQO_dBaseFld* table) : Owner(table), ExactMatch(table ? table->ExactMatch : true) {}

JQobjIndexFile::~JQobjIndexFile()
{
    try {
        for (auto& tag : Tags)
            tag->Release();
        if (DiskFile)
            FlushPages();
    } catch (const Exception&) {
        // Nothing may leave a destructor; the file keeps what reached it.
    }
    Tags.clear();
    DiskFile.reset();
}

Integer JQobjIndexFile::AddTag(const String&, const String&, bool, bool, const String&)
{
    return 0;
}

std::unique_ptr<JQobjIndexTag> JQobjIndexFile::DetachedTag(const String&, const String&, bool, bool, const String&)
{
    return nullptr;
}

bool JQobjIndexFile::DeleteTag(const String&)
{
    return false;
}

void JQobjIndexFile::RaiseCorrupted(Int64 offset)
{
    if (offset >= 0 || !Corrupted)
        CorruptedOffset = offset;
    Corrupted = true;
    String message = Format(jq6_cnst::SIndexCorrupted, DiskFile ? DiskFile->FileName() : IndexFileName);
    if (CorruptedOffset >= 0)
        message = Format(jq6_cnst::SAtFileOffset, message, CorruptedOffset);
    throw EPelmiraError(message);
}

void JQobjIndexFile::WritePagesThrough(Integer offset, const Byte* plain, Integer count)
{
    ++pageWrites_;
    if (Owner && Owner->Encrypted) {
        std::vector<Byte> copy(plain, plain + count);
        for (Integer done = 0; done < count; done += 512)
            Encipher(Owner->WritePassword, copy.data() + done, copy.data() + done, std::min<Integer>(512, count - done),
                     cdEncipher);
        DiskFile->WriteAt(offset, copy.data(), count);
    } else {
        DiskFile->WriteAt(offset, plain, count);
    }
}

std::size_t JQobjIndexFile::Home(Integer offset) const
{
    Cardinal h = static_cast<Cardinal>(offset / 512) * 2654435761u;
    h ^= h >> 15;
    return h & (table_.size() - 1);
}

std::ptrdiff_t JQobjIndexFile::FindSlot(Integer offset) const
{
    if (table_.empty())
        return -1;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = Home(offset);; i = (i + 1) & mask) {
        const Cardinal v = table_[i];
        if (v == 0)
            return -1;
        if (slots_[v - 1].Offset == offset)
            return static_cast<std::ptrdiff_t>(v - 1);
    }
}

void JQobjIndexFile::MapSlot(std::size_t slot)
{
    const std::size_t mask = table_.size() - 1;
    std::size_t i = Home(slots_[slot].Offset);
    while (table_[i] != 0)
        i = (i + 1) & mask;
    table_[i] = static_cast<Cardinal>(slot + 1);
}

void JQobjIndexFile::UnmapSlot(std::size_t slot)
{
    if (slots_[slot].Offset < 0)
        return;
    const std::size_t mask = table_.size() - 1;
    std::size_t i = Home(slots_[slot].Offset);
    while (table_[i] != slot + 1)
        i = (i + 1) & mask;
    table_[i] = 0;
    // Entries after the hole that could not sit at their home move back
    // into it, so that every probe still reaches its entry.
    for (std::size_t j = (i + 1) & mask; table_[j] != 0; j = (j + 1) & mask) {
        const std::size_t k = Home(slots_[table_[j] - 1].Offset);
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            table_[i] = table_[j];
            table_[j] = 0;
            i = j;
        }
    }
    slots_[slot].Offset = -1;
    slots_[slot].Dirty = false;
}

std::size_t JQobjIndexFile::FreeSlot()
{
    if (slots_.size() < std::max<std::size_t>(CachePages, 2)) {
        if (slots_.size() % ChunkPages == 0) {
            auto* chunk = static_cast<Byte*>(std::calloc(ChunkPages, 512));
            if (!chunk)
                throw std::bad_alloc();
            chunks_.emplace_back(chunk);
        }
        slots_.emplace_back();
        if (slots_.size() * 2 > table_.size()) {
            // At most half full, so that probes stay short.
            std::size_t size = 1024;
            while (size < slots_.size() * 4)
                size *= 2;
            table_.assign(size, 0);
            for (std::size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i].Offset >= 0)
                    MapSlot(i);
        }
        return slots_.size() - 1;
    }
    // The clock: a page used since the hand last came by gets another round.
    for (;;) {
        const std::size_t at = hand_;
        hand_ = (hand_ + 1) % slots_.size();
        Slot& slot = slots_[at];
        if (slot.Referenced) {
            slot.Referenced = false;
            continue;
        }
        // A write error goes to the caller as what it is; the page stays.
        if (slot.Dirty)
            WriteRunAround(at);
        UnmapSlot(at);
        return at;
    }
}

void JQobjIndexFile::WriteRunAround(std::size_t slot)
{
    constexpr Integer maxPages = 128;
    const Integer offset = slots_[slot].Offset;
    const auto dirtyAt = [&](Integer at) {
        const std::ptrdiff_t s = at >= 0 ? FindSlot(at) : -1;
        return s >= 0 && slots_[static_cast<std::size_t>(s)].Dirty ? s : -1;
    };
    Integer first = offset;
    Integer pages = 1;
    while (pages < maxPages && dirtyAt(first - 512) >= 0) {
        first -= 512;
        ++pages;
    }
    while (pages < maxPages && dirtyAt(first + pages * 512) >= 0)
        ++pages;
    run_.resize(static_cast<std::size_t>(pages) * 512);
    for (Integer i = 0; i < pages; ++i)
        std::memcpy(run_.data() + i * 512, SlotBytes(static_cast<std::size_t>(dirtyAt(first + i * 512))), 512);
    WritePagesThrough(first, run_.data(), pages * 512);
    for (Integer i = 0; i < pages; ++i)
        slots_[static_cast<std::size_t>(FindSlot(first + i * 512))].Dirty = false;
}

std::ptrdiff_t JQobjIndexFile::CachePage(Integer offset, bool load)
{
    const std::ptrdiff_t found = FindSlot(offset);
    if (found >= 0) {
        slots_[static_cast<std::size_t>(found)].Referenced = true;
        return found;
    }
    if (load && ReadAhead(offset, 512) >= 0) {
        const std::ptrdiff_t read = FindSlot(offset);
        if (read >= 0)
            return read;
    }
    const std::size_t slot = FreeSlot();
    Byte* bytes = SlotBytes(slot);
    if (load) {
        const Integer got = DiskFile->ReadAt(offset, bytes, 512);
        if (got < 512)
            return -1; // past the end: a damaged link
        if (Owner && Owner->Encrypted)
            Encipher(Owner->ReadPassword, bytes, bytes, got, cdDecipher);
    }
    slots_[slot] = Slot{offset, false, true};
    MapSlot(slot);
    return static_cast<std::ptrdiff_t>(slot);
}

Integer JQobjIndexFile::ReadAhead(Integer offset, Integer count)
{
    // Pages missed one after another in file order (a walk over the leaves
    // a build laid out) come in one read with those after them: a read
    // costs the system call more than its bytes. A miss a little past the
    // last block read so goes on from that block's end: the pages of the
    // levels above, which a walk reads in between, lie among the leaves.
    constexpr Integer aheadPages = 64;
    // Only the next few misses: random work that happens to miss there
    // later reads what it asks for.
    const bool onward = aheadEnd_ >= 0 && missesAfterBlock_++ < 4 && offset >= aheadEnd_ &&
                        offset + count <= aheadEnd_ + aheadPages * 512;
    missRun_ = offset == lastMiss_ + 512 ? missRun_ + 1 : 0;
    lastMiss_ = offset + count - 512;
    if ((missRun_ < 2 && !onward) || CachePages < 4 * aheadPages)
        return -1;
    const Integer from = onward ? aheadEnd_ : offset;
    const Integer pages = std::min<Integer>(aheadPages, (DiskFile->FileSize() - from) / 512);
    if (pages * 512 <= count || from + pages * 512 < offset + count)
        return -1;
    // Not run_: making room may write dirty pages through it. A read of
    // the whole block never comes back here.
    ahead_.resize(static_cast<std::size_t>(pages) * 512);
    if (!ReadPage(from, ahead_.data(), pages * 512))
        return -1;
    lastMiss_ = from + (pages - 1) * 512;
    aheadEnd_ = from + pages * 512;
    missesAfterBlock_ = 0;
    return from;
}

void JQobjIndexFile::ClaimPage(Integer offset, Integer count)
{
    // Cached pages are written later, when nothing can be undone. While the
    // disk has room for the whole cache and more, that is safe; near a full
    // disk a new page takes its room on disk now, so that the change that
    // needed it fails, and later writes only overwrite.
    // Gathered pages must leave the file as it is until they are written.
    if (!Caching() || gathering_ || offset < 0 || count <= 0)
        return;
    const Integer reserve = static_cast<Integer>(CachePages * 512) + (1 << 20);
    if (DiskFile->RoomAhead(count, reserve))
        return;
    const std::vector<Byte> blank(static_cast<std::size_t>(count), 0);
    DiskFile->WriteAt(offset, blank.data(), count);
}

void JQobjIndexFile::FlushPages()
{
    if (Corrupted) {
        // A file found damaged is left as it is.
        DropPages();
        return;
    }
    std::vector<std::size_t> dirty;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].Offset >= 0 && slots_[i].Dirty)
            dirty.push_back(i);
    std::sort(dirty.begin(), dirty.end(),
              [&](std::size_t x, std::size_t y) { return slots_[x].Offset < slots_[y].Offset; });
    for (std::size_t i = 0; i < dirty.size();) {
        // Neighbouring pages go out in one write; gathered ones whatever
        // their number (a rebuild's front: a kill between two writes would
        // leave it naming tag headers not yet there).
        const Integer first = slots_[dirty[i]].Offset;
        std::size_t j = i;
        run_.clear();
        while (j < dirty.size() && slots_[dirty[j]].Offset == first + static_cast<Integer>(j - i) * 512 &&
               (gathering_ || run_.size() < 65536)) {
            const Byte* bytes = SlotBytes(dirty[j]);
            run_.insert(run_.end(), bytes, bytes + 512);
            ++j;
        }
        WritePagesThrough(first, run_.data(), static_cast<Integer>(run_.size()));
        for (std::size_t k = i; k < j; ++k)
            slots_[dirty[k]].Dirty = false;
        i = j;
    }
}

const Byte* JQobjIndexFile::CachedPlace(Integer offset, bool*& checked)
{
    const std::ptrdiff_t found = Caching() ? FindSlot(offset) : -1;
    if (found < 0)
        return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(found)];
    slot.Referenced = true;
    checked = &slot.Checked;
    return SlotBytes(static_cast<std::size_t>(found));
}

Byte* JQobjIndexFile::ChangedPlace(Integer offset)
{
    const std::ptrdiff_t found = Caching() && !Corrupted ? FindSlot(offset) : -1;
    if (found < 0)
        return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(found)];
    slot.Referenced = true;
    slot.Dirty = true;
    return SlotBytes(static_cast<std::size_t>(found));
}

void JQobjIndexFile::SaveAll()
{
    for (auto& tag : Tags) {
        if (tag->Root)
            tag->Root->FlushPath();
        if (tag->HeaderChanged && !Corrupted)
            tag->WriteHeader();
    }
    FlushPages();
}

void JQobjIndexFile::DropPages()
{
    chunks_.clear();
    slots_.clear();
    table_.clear();
    hand_ = 0;
    aheadEnd_ = -1;
    std::vector<Byte>().swap(run_);
    std::vector<Byte>().swap(ahead_);
}

bool JQobjIndexFile::ReadPage(Integer offset, void* buffer, Integer count)
{
    if (Caching() && offset % 512 == 0 && count % 512 == 0 && count > 0) {
        Byte* out = static_cast<Byte*>(buffer);
        bool missing = false;
        if (count > 512 && count <= 64 * 512)
            for (Integer done = 0; done < count && !missing; done += 512)
                missing = FindSlot(offset + done) < 0;
        if (missing && count < 64 * 512) {
            // Pages of several places missed in file order come with those
            // after them, as single places do in CachePage.
            if (const Integer from = ReadAhead(offset, count); from >= 0) {
                std::memcpy(out, ahead_.data() + (offset - from), static_cast<std::size_t>(count));
                return true;
            }
        }
        if (missing) {
            // A page of several cache places comes from the file in one read;
            // the places already cached (perhaps changed) win over the file,
            // and are copied before a new place can push one of them out.
            const Integer got = DiskFile->ReadAt(offset, out, count);
            UInt64 cached = 0; // bit n: place n was cached
            for (Integer done = 0; done < count; done += 512) {
                const std::ptrdiff_t slot = FindSlot(offset + done);
                if (slot >= 0) {
                    cached |= UInt64{1} << (done / 512);
                    slots_[static_cast<std::size_t>(slot)].Referenced = true;
                    std::memcpy(out + done, SlotBytes(static_cast<std::size_t>(slot)), 512);
                } else if (got < done + 512) {
                    return false; // past the end: a damaged link
                }
            }
            for (Integer done = 0; done < count; done += 512) {
                if (cached & (UInt64{1} << (done / 512)))
                    continue;
                if (Owner && Owner->Encrypted)
                    Encipher(Owner->ReadPassword, out + done, out + done, 512, cdDecipher);
                std::memcpy(SlotBytes(static_cast<std::size_t>(CachePage(offset + done, false))), out + done, 512);
            }
            return true;
        }
        for (Integer done = 0; done < count; done += 512) {
            const std::ptrdiff_t slot = CachePage(offset + done, true);
            if (slot < 0)
                return false;
            CopyBytes(out + done, SlotBytes(static_cast<std::size_t>(slot)), 512);
        }
        return true;
    }
    const Integer got = DiskFile->ReadAt(offset, buffer, count);
    if (Owner && Owner->Encrypted) {
        Byte* p = static_cast<Byte*>(buffer);
        for (Integer done = 0; done < got; done += 512)
            Encipher(Owner->ReadPassword, p + done, p + done, std::min<Integer>(512, got - done), cdDecipher);
    }
    return got == count;
}

Byte JQobjIndexFile::PageCheckedBy(Integer offset) const
{
    const std::ptrdiff_t slot = FindSlot(offset);
    return slot < 0 ? 0 : slots_[static_cast<std::size_t>(slot)].CheckedBy;
}

void JQobjIndexFile::SetPageCheckedBy(Integer offset, Byte reader)
{
    const std::ptrdiff_t slot = FindSlot(offset);
    if (slot >= 0)
        slots_[static_cast<std::size_t>(slot)].CheckedBy = reader;
}

bool JQobjIndexFile::WritePage(Integer offset, const void* buffer, Integer count)
{
    // A file found damaged is left as it is.
    if (Corrupted)
        RaiseCorrupted();
    const Byte* in = static_cast<const Byte*>(buffer);
    if (Caching() && offset % 512 == 0 && count % 512 == 0 && count > 0) {
        for (Integer done = 0; done < count; done += 512) {
            const auto slot = static_cast<std::size_t>(CachePage(offset + done, false));
            std::memcpy(SlotBytes(slot), in + done, 512);
            slots_[slot].Dirty = true;
            slots_[slot].CheckedBy = 0;
            slots_[slot].Checked = false;
        }
        return true;
    }
    WritePagesThrough(offset, in, count);
    return true;
}

bool JQobjIndexFile::RenameIndex(const String& newName)
{
    FlushPages();
    const String target = ChangeFileExt(newName, ExtractFileExt(DiskFile->FileName()));
    if (!DiskFile->Rename(target))
        return false;
    IndexFileName = ExtractFileName(target);
    return true;
}

bool JQobjIndexFile::UpdateAllTags(Integer recordNumber, bool appending)
{
    NextFreePage = -1;
    bool changed = false;
    for (auto& tag : Tags)
        changed = tag->UpdateRecord(recordNumber, appending) || changed;
    return changed;
}

void JQobjIndexFile::SetLockProtocol(Byte protocol)
{
    LockProtocol = protocol;
    switch (protocol) {
    case lpDB4Lock:
        LockBase = 0xEFFFFFFF;
        LockBase2 = 0x40000000;
        LockBase3 = 0xB0000000;
        break;
    case lpClipLock:
        LockBase = LockBase2 = LockBase3 = 1000000000;
        break;
    default:
        LockBase = 0x7FFFFFFE;
        LockBase2 = 0x40000000;
        LockBase3 = 0x3FFFFFFF;
        break;
    }
}

void JQobjIndexFile::ReEncrypt()
{
    if (!Owner)
        return;
    FlushPages();
    DropPages();
    Byte block[512];
    const Integer size = DiskFile->FileSize();
    for (Integer offset = 0; offset + 512 <= size; offset += 512) {
        if (DiskFile->ReadAt(offset, block, 512) != 512)
            break;
        Encipher(Owner->ReadPassword, block, block, 512, cdDecipher);
        Encipher(Owner->WritePassword, block, block, 512, cdEncipher);
        DiskFile->WriteAt(offset, block, 512);
    }
}

bool JQobjIndexFile::OpenIndexDisk(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                                   bool readWrite, const String& defaultExtension)
{
    String path = Trim(name);
    if (ExtractFileExt(path).empty())
        path += defaultExtension;
    IndexFileName = ExtractFileName(path);
    if (table && ExtractFilePath(path).empty())
        path = ExtractFilePath(table->FileName()) + path;
    DiskFile = std::make_unique<IndexDiskFile>(this, path, readWrite, shared);
    if (create && (overwrite || !DiskFile->FileFound())) {
        DiskFile = std::make_unique<IndexDiskFile>(this, path, true, false);
        DiskFile->CreateNew();
        return true;
    }
    if (!DiskFile->FileFound()) {
        DiskFile.reset();
        return false;
    }
    DiskFile->Open();
    return true;
}

std::pair<Cardinal, Cardinal> JQobjIndexFile::IndexLockSpan() const
{
    switch (LockProtocol) {
    case lpDB4Lock: return {0xEFFFFFFE, 2};
    case lpClipLock: return {1000000000, 1};
    default: return {0x7FFFFFFD, 1};
    }
}

void JQobjIndexFile::LockIndexFile()
{
    if (!DiskFile->SharedMode())
        return;
    const auto [offset, length] = IndexLockSpan();
    DiskFile->LockRangeWaiting(offset, length);
}

bool JQobjIndexFile::TryLockIndexFile()
{
    if (!DiskFile->SharedMode())
        return true;
    const auto [offset, length] = IndexLockSpan();
    return DiskFile->LockRange(offset, length);
}

void JQobjIndexFile::UnlockIndexFile()
{
    if (DiskFile && DiskFile->SharedMode() && DiskFile->LockCount() > 0)
        DiskFile->Unlock();
}

TjqIndexReadLock::TjqIndexReadLock(JQobjIndexFile& file, bool wanted)
{
    if (!wanted || !file.DiskFile || !file.DiskFile->SharedMode() || file.DiskFile->LockCount() > 0)
        return;
    file.LockIndexFile();
    locked_ = &file;
}

TjqIndexReadLock::~TjqIndexReadLock()
{
    if (!locked_)
        return;
    try {
        locked_->UnlockIndexFile();
    } catch (const Exception&) {
        // Nothing may leave a destructor; closing the handle lets the lock go.
    }
}

// Names of files and tags are matched in the user's locale without case,
// so that Cyrillic names are found in either case, as Latin ones are.
bool JQobjIndexFile::NameIs(const String& name) const
{
    return CompareCollatedNoCase(ExtractFileName(Trim(name)), IndexFileName) == 0;
}

bool JQobjIndexFile::IsProductionIndexOf(const JQO_dBaseFld& table) const
{
    return DiskFile && CompareCollatedNoCase(ChangeFileExt(DiskFile->FileName(), ExtractFileExt(table.FileName())),
                                             table.FileName()) == 0;
}

JQobjIndexTag* JQobjIndexFile::TagByName(const String& name) const
{
    for (const auto& tag : Tags)
        if (CompareCollatedNoCase(tag->TagName, name) == 0)
            return tag.get();
    return nullptr;
}

JQobjIndexTag* JQobjIndexFile::TagAt(int index) const
{
    return index >= 0 && index < TagCount() ? Tags[static_cast<std::size_t>(index)].get() : nullptr;
}

void JQobjIndexFile::LockWholeFileOrRaise()
{
    if (DiskFile->SharedMode() && !DiskFile->LockWholeFile())
        throw EPelmiraError(Format(jq6_cnst::SCanNotLock, DiskFile->FileName()));
}

void JQobjIndexFile::UnlockWholeFile()
{
    if (DiskFile->SharedMode())
        DiskFile->Unlock();
}
