#include "dbase/jq6_idxfmt.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "classlib/core/Scoped.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sort.h"

Integer JQobjPagedIndexTag::SetExpressions(const String& name, const String& keyExpression, bool unique,
                                          bool ascending, const String& forExpression)
{
    if (!LayOutKey(name, keyExpression, unique, ascending, forExpression))
        return 0;
    ClearHeader();
    Release();
    ForgetNodes();
    ForgetTree();
    if (Table() && Table()->RecordCount > 0) {
        Rebuild();
    } else {
        WriteEmptyRoot();
        WriteHeader();
    }
    return 1;
}

bool JQobjPagedIndexTag::LayOutKey(const String& name, const String& keyExpression, bool unique, bool ascending,
                                   const String& forExpression)
{
    JQobjIndexTag::SetExpressions(UpperCase(name), keyExpression, unique, ascending,
                                  AscendingOnly ? String() : forExpression);
    if (!AscendingOnly)
        Negated = !Ascending;
    if (!KeyHandler)
        return false;
    JQobjIndexKeyData key;
    bool ok = false;
    try {
        EvaluateKey(&key, ok);
    } catch (const EPelmiraExpression&) {
        return false; // a key that cannot be evaluated makes no tag: the caller reports the 0
    }
    return SetKeyLayout(key);
}

bool JQobjPagedIndexTag::InsertKey(JQobjIndexKeyData* key)
{
    key->EntryRecord = EntriesKeepRecord ? key->EntryLink : 0;
    return JQobjIndexTag::InsertKey(key);
}

Integer JQobjPagedIndexTag::ReadRootPage()
{
    // Only a shared file can be changed behind our back.
    if (!IndexFile->DiskFile->SharedMode())
        return RootPage;
    // Others may have grown the file and moved the root.
    IndexFile->FindEndOfFile();
    Byte h[512];
    if (!IndexFile->ReadPage(static_cast<Integer>(HeaderOffset()), h, sizeof h))
        IndexFile->RaiseCorrupted(HeaderOffset());
    const auto root = static_cast<Integer>(GetLE32(h + RootField));
    if (!ValidRoot(root))
        IndexFile->RaiseCorrupted(HeaderOffset());
    RootPage = root;
    return RootPage;
}

void JQobjPagedIndexTag::WriteEmptyRoot()
{
    JQobjIndexKey root(this, 0, nullptr);
    root.NodePage = IndexFile->AllocatePage();
    root.NodeKind = 3;
    RootPage = root.NodePage;
    if (!WriteNode(&root))
        IndexFile->RaiseCorrupted(PageOffset(RootPage));
}

namespace jq6_idxfmt {

namespace {

// One tag's share of a reading of the table: its sort, and how its key is
// made from a record.
struct KeyFeed {
    JQobjIndexTag* Tag;
    TjqSort* Sort;
    bool Trim;
    // A key of the record's own character fields side by side is taken
    // from the bytes read, without the record made current.
    std::vector<std::pair<Integer, Integer>> Parts;
    bool Direct = false;
    Integer Joined = 0;
};

// Adds every record's key to each feed's sort, in record order, reading
// the table once (see CollectKeys). Every record of the file is taken, not
// the ones a walk in the handler's order reaches: a walk hides deleted and
// filtered records, whose keys the tags keep as records are written (the
// record update looks a record's old key up), so a tag rebuilt from a walk
// would differ from the same tag kept up record by record.
void FeedKeys(JQO_dBaseFld* table, std::vector<KeyFeed>& feeds)
{
    const Integer records = table->RecordCount;
    const Integer savedNumber = table->RecordNumber;
    const std::vector<Byte> savedImage(table->CurrentBuffer, table->CurrentBuffer + table->RecordLength);
    TScopeExit restoreTable([&] {
        std::memcpy(table->CurrentBuffer, savedImage.data(), savedImage.size());
        table->RecordNumber = savedNumber;
    });
    table->StatusReport(-1, 1, records);
    JQobjIndexKeyData key;
    // Records are read many at a time: one system read for a run of them
    // (under the platform a call costs as much as copying tens of
    // kilobytes).
    const Integer length = table->RecordLength;
    const Integer perRead = std::max<Integer>(1, 262144 / std::max<Integer>(length, 1));
    std::vector<Byte> chunk(static_cast<std::size_t>(perRead * length));
    Integer chunkFirst = 1;
    Integer chunkCount = 0;
    bool anyEvaluated = false;
    for (KeyFeed& feed : feeds) {
        const bool fromImage = !table->Encrypted && !feed.Tag->HasFor && feed.Tag->JoinedFieldParts(table, feed.Parts);
        bool inside = true;
        for (const auto& [offset, width] : feed.Parts) {
            feed.Joined += width;
            inside = inside && offset >= 0 && offset + width <= length;
        }
        feed.Direct = fromImage && inside;
        anyEvaluated = anyEvaluated || !feed.Direct;
    }
    for (Integer n = 1; n <= records; ++n) {
        if (n >= chunkFirst + chunkCount) {
            chunkFirst = n;
            chunkCount = std::min(perRead, records - n + 1);
            const Int64 offset = table->RecordOffset(n);
            if (table->ReadAt(static_cast<Integer>(offset), chunk.data(), chunkCount * length) < chunkCount * length)
                throw EPelmiraError(Format(jq6_cnst::SReadError, table->FileName()));
        }
        const Byte* image = chunk.data() + static_cast<std::size_t>((n - chunkFirst) * length);
        if (anyEvaluated) {
            std::memcpy(table->CurrentBuffer, image, static_cast<std::size_t>(length));
            if (table->Encrypted)
                Encipher(table->ReadPassword, table->CurrentBuffer, table->CurrentBuffer, table->RecordLength,
                         cdDecipher);
            table->RecordNumber = n;
        }
        for (KeyFeed& feed : feeds) {
            if (feed.Direct) {
                key.Resize(feed.Joined);
                Byte* to = key.Data;
                for (const auto& [offset, width] : feed.Parts) {
                    CopyKeyBytes(to, image + offset, width);
                    to += width;
                }
                key.Kind = kvCharacter;
                feed.Tag->ToIndexForm(&key, feed.Trim);
                feed.Sort->AddKey(&key, n);
                continue;
            }
            if (!feed.Tag->HasFor || feed.Tag->EvaluateFor()) {
                bool ok = false;
                feed.Tag->EvaluateKey(&key, ok);
                feed.Tag->ToIndexForm(&key, feed.Trim);
                feed.Sort->AddKey(&key, n);
            }
        }
        table->StatusReport(1, n, 0);
    }
    table->StatusReport(0, 0, 0);
}

} // namespace

Integer CollectKeys(JQobjIndexTag* tag, TjqSort& sort, bool trim)
{
    JQO_dBaseFld* table = tag->IndexFile->Owner;
    const Integer records = table ? table->RecordCount : 0;
    if (records == 0 || !tag->KeyHandler)
        return 0;
    std::vector<KeyFeed> feeds{{tag, &sort, trim, {}}};
    FeedKeys(table, feeds);
    return records;
}

std::unique_ptr<TjqSort> TakeRebuildKeys(JQobjIndexTag* tag, Integer& records)
{
    if (TjqGatheredKeys* gathered = tag->IndexFile->GatheredKeys)
        if (std::unique_ptr<TjqSort> sort = gathered->Take(tag, records))
            return sort;
    std::unique_ptr<TjqSort> sort = tag->NewRebuildSort();
    records = CollectKeys(tag, *sort, tag->TrimsRebuildKeys());
    return sort;
}

TjqGatheredKeys::TjqGatheredKeys(JQO_dBaseFld* table, const std::vector<JQobjIndexTag*>& tags)
{
    if (!table || table->RecordCount == 0)
        return;
    std::vector<KeyFeed> feeds;
    // The sorts order their runs one at a time, so one scratch serves all.
    TjqSortScratch scratch;
    for (JQobjIndexTag* tag : tags) {
        if (!tag || !tag->KeyHandler)
            continue;
        std::unique_ptr<TjqSort> sort = tag->NewRebuildSort();
        if (!sort)
            continue;
        sort->ShareScratch(&scratch);
        feeds.push_back({tag, sort.get(), tag->TrimsRebuildKeys(), {}});
        gathered_.push_back({tag->TagName, tag->KeyExpression, tag->ForExpression, tag->Unique, tag->Ascending,
                             tag->KeyType, tag->KeyLength, std::move(sort)});
    }
    if (feeds.size() < 2) {
        gathered_.clear();
        return;
    }
    FeedKeys(table, feeds);
    records_ = table->RecordCount;
    // Until its tag is built a sort holds only its runs (and no longer
    // the scratch, which goes here).
    for (Gathered& g : gathered_)
        g.Sort->EndInput();
}

TjqGatheredKeys::~TjqGatheredKeys() = default;

std::unique_ptr<TjqSort> TjqGatheredKeys::Take(const JQobjIndexTag* tag, Integer& records)
{
    for (auto it = gathered_.begin(); it != gathered_.end(); ++it) {
        if (it->Name != tag->TagName || it->Key != tag->KeyExpression || it->Condition != tag->ForExpression ||
            it->Unique != tag->Unique || it->Ascending != tag->Ascending || it->Type != tag->KeyType ||
            it->Length != tag->KeyLength)
            continue;
        std::unique_ptr<TjqSort> sort = std::move(it->Sort);
        gathered_.erase(it);
        records = records_;
        return sort;
    }
    return nullptr;
}

std::unique_ptr<TjqGatheredKeys> GatherKeysFor(JQobjIndexFile* file, const std::vector<TjqTagDefinition>& tags)
{
    if (!file->GatherKeysOnce || tags.size() < 2 || tags.size() > MaxGatheredTags || !file->Owner ||
        file->Owner->RecordCount == 0)
        return nullptr;
    std::vector<std::unique_ptr<JQobjIndexTag>> detached;
    std::vector<JQobjIndexTag*> keyed;
    for (const TjqTagDefinition& t : tags) {
        std::unique_ptr<JQobjIndexTag> tag;
        try {
            tag = file->DetachedTag(t.Name, t.Key, t.Unique, t.Ascending, t.Condition);
        } catch (const EPelmiraExpression&) {
            // AddTag meets the same error where it would, and says so there.
        }
        if (!tag)
            continue;
        keyed.push_back(tag.get());
        detached.push_back(std::move(tag));
    }
    auto gathered = std::make_unique<TjqGatheredKeys>(file->Owner, keyed);
    return gathered->Empty() ? nullptr : std::move(gathered);
}

std::unique_ptr<TjqGatheredKeys> GatherKeysOf(JQobjIndexFile* file, std::size_t first)
{
    if (!file->GatherKeysOnce || first + 1 >= file->Tags.size() || !file->Owner)
        return nullptr;
    std::vector<JQobjIndexTag*> tags;
    for (std::size_t n = first; n < std::min(file->Tags.size(), first + MaxGatheredTags); ++n)
        tags.push_back(file->Tags[n].get());
    auto gathered = std::make_unique<TjqGatheredKeys>(file->Owner, tags);
    return gathered->Empty() ? nullptr : std::move(gathered);
}

void DrainSorted(JQobjIndexTag* tag, TjqSort& sort, Integer records,
                 const std::function<void(const JQobjIndexKeyData&)>& add)
{
    JQO_dBaseFld* table = tag->IndexFile->Owner;
    if (table)
        table->StatusReport(-1, 2, records);
    std::vector<std::unique_ptr<JQobjIndexKeyData>> equal;
    // Equal keys of a descending sort come last record first; the tree
    // takes them in record order, and a unique tag whose sort kept them
    // all (see the formats' NewRebuildSort) only the first record, as
    // appending keeps it.
    const bool firstOnly = tag->Unique && !sort.UniqueKeys;
    auto flush = [&] {
        if (firstOnly && !equal.empty())
            add(*equal.back());
        else
            for (auto it = equal.rbegin(); it != equal.rend(); ++it)
                add(**it);
        equal.clear();
    };
    JQobjIndexKeyData key;
    JQobjIndexKeyData entry;
    Integer record = 0;
    Integer count = 0;
    while (sort.NextKey(&key, record)) {
        if (sort.AscendingOrder) {
            entry.SetKeyBytes(&key);
            entry.EntryRecord = entry.EntryLink = record;
            add(entry);
        } else {
            auto e = std::make_unique<JQobjIndexKeyData>();
            e->SetKeyBytes(&key);
            e->EntryRecord = e->EntryLink = record;
            int position = 0;
            const bool same = !equal.empty() && equal.back()->Compare(e.get(), position, CollationTable, -1) == 0;
            if (same && firstOnly) {
                // Only the lowest record of the key is kept: no list of
                // every record of a key repeated throughout the table.
                equal.back()->EntryRecord = equal.back()->EntryLink = record;
            } else {
                if (!same)
                    flush();
                equal.push_back(std::move(e));
            }
        }
        if (table)
            table->StatusReport(2, ++count, 0);
    }
    flush();
    if (table)
        table->StatusReport(0, 0, 0);
}

void DrainSortedBytes(JQobjIndexTag* tag, TjqSort& sort, Integer records,
                      const std::function<void(const Byte* bytes, Integer size, Byte kind, Integer record)>& add)
{
    JQO_dBaseFld* table = tag->IndexFile->Owner;
    if (table)
        table->StatusReport(-1, 2, records);
    const Byte* bytes = nullptr;
    Integer size = 0;
    Byte kind = kvEmpty;
    Integer record = 0;
    Integer count = 0;
    while (sort.NextEntry(bytes, size, kind, record)) {
        add(bytes, size, kind, record);
        if (table)
            table->StatusReport(2, ++count, 0);
    }
    if (table)
        table->StatusReport(0, 0, 0);
}

void TjqHighKeyBuilder::Push(std::size_t level, const JQobjIndexKeyData& key, Integer link)
{
    if (levels_.size() <= level)
        levels_.resize(level + 1);
    if (static_cast<Integer>(levels_[level].size()) >= tag_->MaxKeys) {
        JQobjIndexKeyData separator;
        separator.AssignKey(levels_[level].back().get());
        const Integer page = Close(level);
        Push(level + 1, separator, page);
    }
    auto entry = std::make_unique<JQobjIndexKeyData>();
    entry->SetKeyBytes(&key);
    entry->EntryRecord = 0;
    entry->EntryLink = link;
    levels_[level].push_back(std::move(entry));
}

Integer TjqHighKeyBuilder::Close(std::size_t level)
{
    const Integer page = tag_->IndexFile->AllocatePage();
    if (level == 0) {
        // Leaves are not kept: their entries go to the node as they are.
        JQobjIndexKey node(tag_, 0, nullptr);
        node.Entries = std::move(levels_[0]);
        levels_[0].clear();
        Write(node, page, 0);
        return page;
    }
    const Integer link = WriteAt(page, level, levels_[level]);
    // Kept for Finish, which may take its last entry.
    if (closed_.size() <= level)
        closed_.resize(level + 1);
    closed_[level].page = page;
    closed_[level].link = link;
    closed_[level].entries = std::move(levels_[level]);
    levels_[level].clear();
    return page;
}

Integer TjqHighKeyBuilder::WriteAt(Integer page, std::size_t level,
                                   const std::vector<std::unique_ptr<JQobjIndexKeyData>>& entries, Integer link)
{
    JQobjIndexKey node(tag_, 0, nullptr);
    node.RightPage = link;
    for (const auto& e : entries) {
        auto copy = std::make_unique<JQobjIndexKeyData>();
        copy->AssignKey(e.get());
        node.Entries.push_back(std::move(copy));
    }
    Write(node, page, level);
    return node.RightPage;
}

void TjqHighKeyBuilder::Write(JQobjIndexKey& node, Integer page, std::size_t level)
{
    node.NodePage = page;
    node.NodeKind = level == 0 ? 3 : 2;
    if (BeforeWrite)
        BeforeWrite(node);
    if (!tag_->WriteNode(&node))
        tag_->IndexFile->RaiseCorrupted(tag_->PageOffset(page));
}

void TjqHighKeyBuilder::BalanceRightEdge(std::size_t level)
{
    // A lone entry is an interior node without keys (only its rightmost
    // child): its left sibling gives it its last entry, and the sibling's
    // separator above becomes the sibling's new last key.
    if (level == 0 || levels_[level].size() != 1 || closed_.size() <= level || level + 1 >= levels_.size())
        return;
    Closed& left = closed_[level];
    if (left.entries.size() < 3)
        return;
    levels_[level].insert(levels_[level].begin(), std::move(left.entries.back()));
    left.entries.pop_back();
    WriteAt(left.page, level, left.entries, left.link);
    for (auto& e : levels_[level + 1])
        if (e->EntryLink == left.page)
            e->SetKeyBytes(left.entries.back().get());
}

Integer TjqHighKeyBuilder::Finish()
{
    for (std::size_t level = 0; level < levels_.size(); ++level) {
        if (levels_[level].empty())
            continue;
        if (level + 1 == levels_.size())
            return Close(level);
        BalanceRightEdge(level);
        JQobjIndexKeyData separator;
        separator.AssignKey(levels_[level].back().get());
        const Integer page = Close(level);
        Push(level + 1, separator, page);
    }
    return 0;
}

} // namespace jq6_idxfmt

namespace {
// Pages (512 bytes each) of a file being built beside its former self.
constexpr std::size_t BuildCachePages = 256;
} // namespace

bool jq6_idxfmt::RebuildBeside(JQobjIndexFile* file,
                               const std::function<std::unique_ptr<JQobjIndexFile>(const String& path)>& make,
                               const std::function<void()>& forget, const std::function<void()>& reopen)
{
    if (!file->Owner || !file->DiskFile || file->DiskFile->SharedMode())
        return false;
    std::vector<TjqTagDefinition> former;
    for (const auto& tag : file->Tags)
        former.push_back({tag->TagName, tag->KeyExpression, tag->ForExpression, tag->Unique, tag->Ascending});
    const String path = file->DiskFile->FileName();
    const String beside = path + ".new";
    // Left by a failing build; gone anyway once it replaced the former file.
    TScopeExit removeBeside([&] { DeleteFileA(beside.c_str()); });
    // The build reads the table, not the former file: what the former's
    // cache holds goes to the file now and its memory back before the
    // build takes its own (a failed build finds the former whole, read again).
    if (!file->Corrupted)
        file->SaveAll();
    file->DropPages();
    {
        const std::unique_ptr<JQobjIndexFile> built = make(beside);
        // A build writes its pages once, in file order, and reads none back
        // but the few it links: a small cache does, and the pages a large
        // one would first touch cost more than the build's own work.
        built->CachePages = std::min(built->CachePages, BuildCachePages);
        built->GatherKeysOnce = file->GatherKeysOnce;
        // The tags are added one by one, each tree written after its tag's
        // header, but their keys come from one reading of the table for
        // every few of them.
        std::unique_ptr<TjqGatheredKeys> gathered;
        TScopeExit placed([&] { built->GatheredKeys = nullptr; });
        for (std::size_t first = 0; first < former.size(); first += MaxGatheredTags) {
            const std::size_t end = std::min(former.size(), first + MaxGatheredTags);
            const std::vector<TjqTagDefinition> some(former.begin() + static_cast<std::ptrdiff_t>(first),
                                                     former.begin() + static_cast<std::ptrdiff_t>(end));
            built->GatheredKeys = nullptr;
            gathered = GatherKeysFor(built.get(), some);
            built->GatheredKeys = gathered.get();
            // A tag whose key no longer evaluates would vanish from the new file.
            for (const auto& f : some)
                if (built->AddTag(f.Name, f.Key, f.Unique, f.Ascending, f.Condition) == 0)
                    throw EPelmiraError(Format(jq6_cnst::SRebuildKeyFailed, path, f.Name, f.Key));
        }
        built->SaveAll();
        built->DiskFile->Close();
    }
    for (auto& tag : file->Tags) {
        tag->Root.reset();
        tag->ForgetNodes();
    }
    file->Tags.clear();
    forget();
    file->DropPages();
    file->DiskFile->Close();
    const bool moved = MoveFileExA(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const DWORD error = moved ? 0 : GetLastError();
    // The former file, or the one that replaced it, is read again.
    file->DiskFile->Open();
    file->Corrupted = false;
    reopen();
    if (!moved)
        throw EPelmiraError(Format(jq6_cnst::SRebuildReplaceFailed, path, SysErrorMessage(error)));
    if (file->Corrupted)
        file->RaiseCorrupted();
    return true;
}
