#include "dbase/jq6_ntx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sql.h"

namespace {

constexpr Integer kPage = JQobjNTXTag::PageSize;
// Cache places while a tag is built anew: two of the longest write runs.
constexpr std::size_t BuildCachePages = 256;

} // namespace

// --- JQobjNTXTag -------------------------------------------------------------------------

JQobjNTXTag::JQobjNTXTag(JQobjNTXFile* file, const String& name) : JQobjPagedIndexTag(file)
{
    TagName = UpperCase(name);
    IndexKind = "NTX";
    StrDefaultWidth = -1;
    HeaderPage = 0;
    RootField = 4;
    EntriesKeepRecord = true;
    // A page holds twice the entries of a 512-byte one: half the nodes
    // weigh as much (a million keys' seeks then hold some 1.3 MB less).
    SetCachedInteriorNodes(512);
}

JQobjNTXFile* JQobjNTXTag::NTXFile() const
{
    return static_cast<JQobjNTXFile*>(IndexFile);
}

bool JQobjNTXTag::ValidPage(Integer page) const
{
    return page >= kPage && page % kPage == 0 && page <= NTXFile()->PageLimit() - kPage;
}

void JQobjNTXTag::SetSizes()
{
    EntryLength = KeyLength + 8;
    const Integer e = 1020 / (KeyLength + 10) - 1;
    HalfPage = static_cast<Word>(e / 2);
    MaxKeys = 2 * HalfPage;
}

void JQobjNTXTag::ToIndexForm(JQobjIndexKeyData* key, bool trim)
{
    // Keys of every type are stored as text.
    if (KeyType == 'D') {
        const Integer julian = key->IsEmpty() ? 0 : key->AsDate();
        // An empty date is eight blanks, as other programs store it; files
        // with eight zeros instead are still found (UseAlternateForm).
        key->SetString(julian > 0 ? DBFDate().JulianToDBFText(julian) : String(zeroDates_ ? "00000000" : "        "));
    } else if (KeyType == 'N') {
        const double x = key->IsEmpty() ? 0 : key->AsFloat();
        String text = FormatFixedText(std::fabs(x), KeyLength, KeyDecimals);
        for (char& c : text) {
            if (c == ' ')
                c = '0';
            // Negative values sort below positive ones, larger magnitudes first.
            if (x < 0 && c >= '0' && c <= '9')
                c = static_cast<char>(92 - c);
        }
        // A value too wide for the key keeps its low digits.
        if (static_cast<Integer>(text.size()) > KeyLength)
            text = text.substr(text.size() - static_cast<std::size_t>(KeyLength));
        key->SetString(text);
    } else if (key->Kind != kvCharacter) {
        key->SetString(key->AsString());
    }
    key->Size = std::min(key->Size, KeyLength);
    if (trim)
        key->TrimBlanks();
}

bool JQobjNTXTag::UseAlternateForm(bool on)
{
    if (KeyType != 'D')
        return false;
    zeroDates_ = on;
    return true;
}

bool JQobjNTXTag::SetKeyLayout(const JQobjIndexKeyData& sample)
{
    KeyDecimals = 0;
    switch (KeyHandler->ResultType) {
    case jqtText: KeyType = 'C'; KeyLength = sample.Size; break;
    case jqtBoolean: KeyType = 'C'; KeyLength = 1; break;
    case jqtNumber:
    case jqtInteger:
    case jqtDateTime: {
        KeyType = 'N';
        KeyLength = 18;
        KeyDecimals = 4;
        const String trimmed = Trim(KeyExpression);
        const String firstWord = trimmed.substr(0, trimmed.find(' '));
        JQO_dBaseFld* table = Table();
        if (const Integer field = table ? table->FieldNumber(firstWord) : 0; field > 0) {
            KeyLength = table->FieldWidth(field);
            KeyDecimals = static_cast<Word>(table->FieldDecimals(field));
        }
        break;
    }
    case jqtDate: KeyType = 'D'; KeyLength = 8; break;
    default: return false;
    }
    if (KeyLength < 1 || KeyLength > MaxKeyLength)
        return false;
    SetSizes();
    return true;
}

void JQobjNTXTag::ClearHeader()
{
    Byte zero[kPage] = {};
    IndexFile->WritePage(HeaderPage, zero, kPage);
}

bool JQobjNTXTag::RightmostOnPath(const JQobjIndexKey* node)
{
    for (const JQobjIndexKey* n = node; n->Parent; n = n->Parent)
        if (n->Parent->IndexOfLink(n->NodePage) != n->Parent->Count() - 1)
            return false;
    return true;
}

bool JQobjNTXTag::ReadNode(Integer page, JQobjIndexKey* node)
{
    if (!ValidPage(page) || MaxKeys < 2 || EntryLength != KeyLength + 8)
        return false;
    Byte buffer[kPage];
    if (!IndexFile->ReadPage(page, buffer, kPage))
        return false;
    const auto count = static_cast<Integer>(GetLE(buffer, 2));
    if (count > MaxKeys)
        return false;
    const Integer tableEnd = 2 + 2 * (MaxKeys + 1);
    auto item = [&](Integer slot) -> const Byte* {
        const auto at = static_cast<Integer>(GetLE(buffer + 2 + 2 * slot, 2));
        return at >= tableEnd && at <= kPage - EntryLength ? buffer + at : nullptr;
    };
    const Byte* first = item(0);
    if (!first)
        return false;
    const bool leaf = GetLE(first, 4) == 0;
    node->NodePage = page;
    node->NodeKind = leaf ? 3 : 2;
    node->LeftPage = node->RightPage = -1;
    RecycleEntries(node->Entries);
    node->Entries.reserve(static_cast<std::size_t>(count + 1));
    for (Integer i = 0; i < count; ++i) {
        const Byte* at = item(i);
        if (!at)
            return false;
        const auto child = static_cast<Integer>(GetLE(at, 4));
        const auto record = static_cast<Integer>(GetLE(at + 4, 4));
        if (record < 1 || (leaf ? child != 0 : (!ValidPage(child) || child == page)))
            return false;
        auto entry = NewEntry();
        Integer length = KeyLength;
        while (length > 0 && at[8 + length - 1] == ' ')
            --length;
        entry->SetRaw(at + 8, length, kvCharacter);
        entry->EntryRecord = record;
        entry->EntryLink = leaf ? record : child;
        node->Entries.push_back(std::move(entry));
    }
    Integer rightmostChild = 0;
    if (!leaf) {
        const Byte* at = item(count);
        if (!at)
            return false;
        rightmostChild = static_cast<Integer>(GetLE(at, 4));
        if (!ValidPage(rightmostChild) || rightmostChild == page)
            return false;
    }
    // The entry that makes the node's last key its parent's separator.
    const JQobjIndexKey* parent = node->Parent;
    const int at = parent ? parent->IndexOfLink(page) : -1;
    if (at < 0) {
        if (!leaf) {
            auto entry = NewEntry();
            const Byte high = 0xFF;
            entry->SetRaw(&high, 1, kvCharacter);
            entry->EntryRecord = 0;
            entry->EntryLink = rightmostChild;
            node->Entries.push_back(std::move(entry));
        }
        return true;
    }
    const bool rightmost = at == parent->Count() - 1 && RightmostOnPath(parent);
    if (leaf && rightmost)
        return true;
    // An interior page without keys (one child, as other programs may leave
    // one) takes its parent's key too, not the 0xFF sentinel: below the root
    // the generic layer's searches and updates take a node's last key to be
    // the separator its parent holds for it, and 0xFF would not be.
    auto entry = NewEntry();
    entry->AssignKey(parent->Entry(at));
    entry->EntryLink = leaf ? entry->EntryRecord : rightmostChild;
    node->Entries.push_back(std::move(entry));
    return true;
}

Integer JQobjNTXTag::StartPage(Byte* page, Integer count) const
{
    std::memset(page, 0, kPage);
    PutLE(page, 2, static_cast<Cardinal>(count));
    const Integer tableEnd = 2 * MaxKeys + 4;
    for (Integer i = 0; i <= MaxKeys; ++i)
        PutLE(page + 2 + 2 * i, 2, static_cast<Cardinal>(tableEnd + i * EntryLength));
    return tableEnd;
}

bool JQobjNTXTag::WriteNode(JQobjIndexKey* node)
{
    const bool leaf = node->IsLeaf();
    const Integer count = node->Count();
    // The last entry lives in the parent (or only carries the rightmost child).
    const Integer stored = std::max<Integer>(0, count - ((!leaf || !RightmostOnPath(node)) ? 1 : 0));
    if (stored > MaxKeys || (!leaf && count == 0))
        return false;
    Byte page[kPage];
    const Integer tableEnd = StartPage(page, stored);
    for (Integer i = 0; i < stored; ++i) {
        const JQobjIndexKeyData* e = node->Entry(static_cast<int>(i));
        Byte* at = page + tableEnd + i * EntryLength;
        PutLE(at, 4, leaf ? 0 : static_cast<Cardinal>(e->EntryLink));
        PutLE(at + 4, 4, static_cast<Cardinal>(leaf ? e->EntryLink : e->EntryRecord));
        std::memset(at + 8, ' ', static_cast<std::size_t>(KeyLength));
        const Integer n = std::min(e->IsEmpty() ? 0 : e->Size, KeyLength);
        if (n > 0)
            std::memcpy(at + 8, e->Data, static_cast<std::size_t>(n));
    }
    if (!leaf)
        PutLE(page + tableEnd + stored * EntryLength, 4, static_cast<Cardinal>(node->Last()->EntryLink));
    return IndexFile->WritePage(node->NodePage, page, kPage);
}

int JQobjNTXTag::SplitCount(JQobjIndexKey* node)
{
    const int count = node->Count();
    const int stored = count - ((!node->IsLeaf() || !RightmostOnPath(node)) ? 1 : 0);
    return stored > MaxKeys ? count - count / 2 : 0;
}

bool JQobjNTXTag::KeepsEmptyNode(JQobjIndexKey* node)
{
    return RightmostOnPath(node);
}

bool JQobjNTXTag::PeekLoad(std::size_t level, Integer page)
{
    if (level >= 32 || !ValidPage(page)) // as deep as the general road reads
        return false;
    while (peek_.size() <= level)
        peek_.push_back(std::make_unique<PeekPage>());
    PeekPage& at = *peek_[level];
    if (!IndexFile->ReadPage(page, at.Bytes, kPage) || !PageSound(page, at.Bytes))
        return false;
    at.Page = page;
    at.Count = static_cast<Integer>(GetLE(at.Bytes, 2));
    at.Leaf = GetLE32(Item(at.Bytes, 0)) == 0;
    return true;
}

bool JQobjNTXTag::PeekFromPath(bool forward, Integer count, bool (*visit)(void*, Integer), void* context)
{
    // In the pages a key of an interior page lies between its children:
    // the path's nodes hold it as the last entry of the child before it.
    // The way through the items gives each record without decoding a key.
    std::size_t depth = 0;
    for (JQobjIndexKey* node = Root.get(); node; node = node->IsLeaf() ? nullptr : node->Child.get(), ++depth) {
        if (node->Position < 0 || node->Position >= node->Count() || !PeekLoad(depth, node->NodePage))
            return false;
        PeekPage& page = *peek_[depth];
        page.Slot = node->Position;
        // The path's node is the page, else this road does not follow it.
        if (page.Leaf != node->IsLeaf())
            return false;
        if (page.Leaf) {
            if (node->Count() != page.Count && node->Count() != page.Count + 1)
                return false;
            ++depth;
            break;
        }
        if (node->Count() != page.Count + 1 || !node->Child ||
            GetLE32(Item(page.Bytes, page.Slot)) != static_cast<Cardinal>(node->Child->NodePage))
            return false;
    }
    if (depth == 0 || !peek_[depth - 1]->Leaf)
        return false;
    // The way stands on its last level's item: a leaf's entry, or an
    // interior key (the levels below it are done with).
    const auto record = [&] {
        const PeekPage& page = *peek_[depth - 1];
        return static_cast<Integer>(GetLE32(Item(page.Bytes, page.Slot) + 4));
    };
    const auto up = [&] {
        // From the end of a child to the key after it (before it): the
        // first level up that has one.
        for (--depth; depth > 0; --depth) {
            PeekPage& page = *peek_[depth - 1];
            if (forward ? page.Slot < page.Count : page.Slot > 0) {
                if (!forward)
                    --page.Slot;
                return true;
            }
        }
        return false;
    };
    // The path's entry past the leaf's items is the key after the child
    // the path goes down to, on the first level up that has one.
    while (depth > 0 && peek_[depth - 1]->Slot >= peek_[depth - 1]->Count)
        --depth;
    if (depth == 0)
        return false;
    if (record() != CurrentKey.EntryLink)
        return false;
    for (Integer visited = 0; visited < count; ++visited) {
        PeekPage* page = peek_[depth - 1].get();
        bool found = false;
        if (page->Leaf) {
            if (forward ? page->Slot + 1 < page->Count : page->Slot > 0) {
                page->Slot += forward ? 1 : -1;
                found = true;
            }
        } else {
            // From an interior key down to the first entry of the child
            // after it (the last of the one before it).
            Integer child = static_cast<Integer>(GetLE32(Item(page->Bytes, page->Slot + (forward ? 1 : 0))));
            if (forward)
                ++page->Slot;
            for (;;) {
                if (!PeekLoad(depth, child))
                    return true; // damage ends the walk ahead, which only guides reading
                page = peek_[depth++].get();
                page->Slot = forward ? 0 : page->Count;
                if (page->Leaf)
                    break;
                child = static_cast<Integer>(GetLE32(Item(page->Bytes, page->Slot)));
            }
            if (page->Count > 0) {
                page->Slot = forward ? 0 : page->Count - 1;
                found = true;
            }
        }
        if (!found && !up())
            return true;
        const Integer r = record();
        if (r <= 0 || !visit(context, r))
            return true;
    }
    return true;
}

bool JQobjNTXTag::AppendsInPages() const
{
    return IndexFile->DiskFile && !IndexFile->DiskFile->SharedMode() && !IndexFile->Corrupted &&
           !IndexFile->RecnoOrdered && !Descending && KeyHandler && MaxKeys >= 2 && EntryLength == KeyLength + 8 &&
           2 + 2 * (MaxKeys + 1) + (MaxKeys + 1) * EntryLength <= kPage;
}

bool JQobjNTXTag::AppendRecord(Integer recordNumber)
{
    Updated = false;
    JQO_dBaseFld* table = Table();
    if (!table || table->BeforeImage.empty() || !(HasFor || table->RecordModified))
        return false;
    const bool wasLoaded = Root != nullptr || StandsWithoutPath;
    const bool passes = HasFor ? EvaluateFor() : true;
    bool ok = false;
    EvaluateKey(&appendKey_, ok);
    if (passes) {
        // Nodes the general road holds reach the pages first.
        if (Root)
            Release();
        CurrentKey.EntryLink = 0;
        StandsWithoutPath = false;
        appendKey_.EntryRecord = recordNumber;
        appendKey_.EntryLink = recordNumber;
        ToIndexForm(&appendKey_, true);
        AtTop = false;
        AtEnd = false;
        InsertInPages(appendKey_);
        Updated = true;
    }
    if (!wasLoaded)
        Release();
    return Updated;
}

const Byte* JQobjNTXTag::Item(const Byte* bytes, Integer slot) const
{
    const auto at = static_cast<Integer>(GetLE(bytes + 2 + 2 * slot, 2));
    return at >= 2 + 2 * (MaxKeys + 1) && at <= kPage - EntryLength ? bytes + at : nullptr;
}

bool JQobjNTXTag::PageSound(Integer page, const Byte* bytes) const
{
    const auto count = static_cast<Integer>(GetLE(bytes, 2));
    const Byte* first = Item(bytes, 0);
    if (count > MaxKeys || !first)
        return false;
    const bool leaf = GetLE32(first) == 0;
    for (Integer i = 0; i < count; ++i) {
        const Byte* at = Item(bytes, i);
        if (!at)
            return false;
        const auto child = static_cast<Integer>(GetLE32(at));
        if (static_cast<Integer>(GetLE32(at + 4)) < 1 || (leaf ? child != 0 : (!ValidPage(child) || child == page)))
            return false;
    }
    if (leaf)
        return true;
    const Byte* at = Item(bytes, count);
    const auto child = at ? static_cast<Integer>(GetLE32(at)) : 0;
    return at && ValidPage(child) && child != page;
}

void JQobjNTXTag::FetchPathPage(Integer page, PathPage& step)
{
    if (!ValidPage(page))
        IndexFile->RaiseCorrupted(PageOffset(page));
    bool* marks[2] = {};
    const auto find = [&] {
        step.Half[0] = IndexFile->CachedPlace(page, marks[0]);
        step.Half[1] = step.Half[0] ? IndexFile->CachedPlace(page + 512, marks[1]) : nullptr;
        return step.Half[1] != nullptr;
    };
    bool copied = false;
    if (!find()) {
        // One read brings both halves into the cache.
        if (!IndexFile->ReadPage(page, step.Bytes, kPage))
            IndexFile->RaiseCorrupted(PageOffset(page));
        copied = true;
        if (!find()) { // a cache of too few places: the copy serves
            step.Half[0] = step.Bytes;
            step.Half[1] = step.Bytes + 512;
            marks[0] = marks[1] = nullptr;
        }
    }
    if (!marks[0] || !*marks[0] || !*marks[1]) {
        if (!copied) {
            std::memcpy(step.Bytes, step.Half[0], 512);
            std::memcpy(step.Bytes + 512, step.Half[1], 512);
        }
        if (!PageSound(page, step.Bytes))
            IndexFile->RaiseCorrupted(PageOffset(page));
        if (marks[0])
            *marks[0] = *marks[1] = true;
    }
    Byte scratch[8 + MaxKeyLength];
    step.Page = page;
    step.Count = static_cast<Integer>(GetLE(step.Half[0], 2));
    step.Leaf = GetLE32(ItemOf(step, 0, scratch)) == 0;
}

const Byte* JQobjNTXTag::ItemOf(const PathPage& step, Integer slot, Byte* scratch) const
{
    const auto at = static_cast<Integer>(GetLE(step.Half[0] + 2 + 2 * slot, 2));
    if (at + EntryLength <= 512)
        return step.Half[0] + at;
    if (at >= 512)
        return step.Half[1] + (at - 512);
    std::memcpy(scratch, step.Half[0] + at, static_cast<std::size_t>(512 - at));
    std::memcpy(scratch + (512 - at), step.Half[1], static_cast<std::size_t>(at + EntryLength - 512));
    return scratch;
}

int JQobjNTXTag::CompareItem(const Byte* k, Integer kn, const Byte* item) const
{
    // Keys are compared without their trailing blanks, the shorter first
    // when one begins the other.
    const Byte* e = item + 8;
    const Integer i = FirstDifference(k, e, KeyLength);
    int r = 0;
    if (i < KeyLength) {
        bool inEntry = e[i] != ' ';
        for (Integer j = i + 1; !inEntry && j < KeyLength; ++j)
            inEntry = e[j] != ' ';
        if (i < kn && inEntry)
            r = k[i] < e[i] ? -1 : 1;
        else
            r = i < kn ? 1 : -1;
    }
    return Negated ? -r : r;
}

void JQobjNTXTag::WriteItems(Integer page, const Byte* const* items, Integer count, Integer rightmostChild)
{
    Byte out[kPage];
    const Integer tableEnd = StartPage(out, count);
    for (Integer i = 0; i < count; ++i)
        std::memcpy(out + tableEnd + i * EntryLength, items[i], static_cast<std::size_t>(EntryLength));
    if (rightmostChild != 0)
        PutLE(out + tableEnd + count * EntryLength, 4, static_cast<Cardinal>(rightmostChild));
    ForgetNode(page);
    if (!IndexFile->WritePage(page, out, kPage))
        IndexFile->RaiseCorrupted(PageOffset(page));
    // Laid out here, the page is sound.
    bool* marks[2] = {};
    if (IndexFile->CachedPlace(page, marks[0]) && IndexFile->CachedPlace(page + 512, marks[1]))
        *marks[0] = *marks[1] = true;
}

void JQobjNTXTag::InsertInPages(const JQobjIndexKeyData& key)
{
    constexpr Integer maxDepth = 32; // as deep as the general road reads
    constexpr Integer maxItems = kPage / 9 + 2;
    Byte item[8 + MaxKeyLength];
    PutLE(item, 4, 0);
    PutLE(item + 4, 4, static_cast<Cardinal>(key.EntryLink));
    const Integer kn = key.IsEmpty() ? 0 : std::min(key.Size, KeyLength);
    if (kn > 0)
        std::memcpy(item + 8, key.Data, static_cast<std::size_t>(kn));
    std::memset(item + 8 + kn, ' ', static_cast<std::size_t>(KeyLength - kn));
    const Byte* k = item + 8;

    // Down from the root past every key not greater, as Search goes with
    // PastEqualKeys; a unique tag takes no key it holds already.
    bool first = true;
    bool last = true;
    Integer depth = 0;
    for (Integer page = RootPage;; ++depth) {
        if (depth >= maxDepth)
            IndexFile->RaiseCorrupted(PageOffset(page));
        if (static_cast<Integer>(path_.size()) <= depth)
            path_.push_back(std::make_unique<PathPage>());
        PathPage& step = *path_[static_cast<std::size_t>(depth)];
        FetchPathPage(page, step);
        Byte scratch[8 + MaxKeyLength];
        Integer low = 0;
        Integer high = step.Count;
        while (low < high) {
            const Integer middle = (low + high) / 2;
            if (CompareItem(k, kn, ItemOf(step, middle, scratch)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        if (Unique && low > 0 && CompareItem(k, kn, ItemOf(step, low - 1, scratch)) == 0)
            return;
        step.Slot = low;
        first = first && low == 0;
        last = last && low == step.Count;
        if (step.Leaf)
            break;
        page = static_cast<Integer>(GetLE32(ItemOf(step, low, scratch)));
    }

    const auto stand = [&] {
        CurrentKey.AssignKey(&key);
        AtTop = first;
        AtEnd = last;
        StandsWithoutPath = true;
    };
    const PathPage& leaf = *path_[static_cast<std::size_t>(depth)];
    if (leaf.Count < MaxKeys && leaf.Half[0] != leaf.Bytes && InsertInPlace(leaf, item)) {
        stand();
        return;
    }

    // The pages that change, whole: the leaf, and above it while the page
    // below splits.
    for (Integer level = depth; level >= 0; --level) {
        PathPage& step = *path_[static_cast<std::size_t>(level)];
        if (step.Half[0] != step.Bytes && !IndexFile->ReadPage(step.Page, step.Bytes, kPage))
            IndexFile->RaiseCorrupted(PageOffset(step.Page));
        if (step.Count < MaxKeys)
            break;
    }

    // Every full page from the leaf up splits; their new pages are taken
    // first, in the order the general road takes them (at the root the
    // page its keys move down to, then the left one).
    Integer newPages[2 * maxDepth + 2];
    Integer taken = 0;
    for (Integer level = depth; level >= 0 && path_[static_cast<std::size_t>(level)]->Count >= MaxKeys; --level) {
        if (level == 0)
            newPages[taken++] = IndexFile->AllocatePage();
        newPages[taken++] = IndexFile->AllocatePage();
    }

    Byte carry[2][8 + MaxKeyLength];
    const Byte* insert = item;
    Integer used = 0;
    for (Integer level = depth;; --level) {
        const PathPage& step = *path_[static_cast<std::size_t>(level)];
        const Byte* items[maxItems];
        Integer n = 0;
        for (Integer i = 0; i < step.Slot; ++i)
            items[n++] = Item(step.Bytes, i);
        items[n++] = insert;
        for (Integer i = step.Slot; i < step.Count; ++i)
            items[n++] = Item(step.Bytes, i);
        const Integer rightmostChild = step.Leaf ? 0 : static_cast<Integer>(GetLE32(Item(step.Bytes, step.Count)));
        if (n <= MaxKeys) {
            WriteItems(step.Page, items, n, rightmostChild);
            break;
        }
        // As SplitCount has it: a leaf at the right edge, whose last key is
        // its own, keeps one key fewer on the left when the page holds an
        // odd number.
        bool rightEdge = step.Leaf;
        for (Integer above = 0; rightEdge && above < level; ++above)
            rightEdge = path_[static_cast<std::size_t>(above)]->Slot == path_[static_cast<std::size_t>(above)]->Count;
        const Integer left = rightEdge ? MaxKeys / 2 : (MaxKeys + 1) / 2;
        const Integer down = level == 0 ? newPages[used++] : 0;
        const Integer leftPage = newPages[used++];
        WriteItems(leftPage, items, left, step.Leaf ? 0 : static_cast<Integer>(GetLE32(items[left])));
        // The key between the halves goes up with the left page as its child.
        Byte* up = carry[level & 1];
        std::memcpy(up, items[left], static_cast<std::size_t>(EntryLength));
        PutLE(up, 4, static_cast<Cardinal>(leftPage));
        if (level == 0) {
            // The root keeps its page: its right half moves down.
            WriteItems(down, items + left + 1, n - left - 1, rightmostChild);
            const Byte* rootItems[1] = {up};
            WriteItems(step.Page, rootItems, 1, down);
            break;
        }
        WriteItems(step.Page, items + left + 1, n - left - 1, rightmostChild);
        insert = up;
    }
    stand();
}

bool JQobjNTXTag::InsertInPlace(const PathPage& leaf, const Byte* item)
{
    const Integer tableEnd = 2 * MaxKeys + 4;
    const Integer used = tableEnd + leaf.Count * EntryLength;
    Byte page[kPage];
    std::memcpy(page, leaf.Half[0], 512);
    std::memcpy(page + 512, leaf.Half[1], 512);
    const Integer tableBytes = 2 * (MaxKeys + 1);
    if (static_cast<Integer>(layout_.size()) != tableBytes || GetLE16(layout_.data()) != tableEnd) {
        layout_.assign(static_cast<std::size_t>(tableBytes), 0);
        for (Integer i = 0; i <= MaxKeys; ++i)
            PutLE(layout_.data() + 2 * i, 2, static_cast<Cardinal>(tableEnd + i * EntryLength));
    }
    if (FirstDifference(page + 2, layout_.data(), tableBytes) != tableBytes)
        return false;
    static constexpr Byte zeros[kPage] = {};
    if (FirstDifference(page + used, zeros, kPage - used) != kPage - used)
        return false;
    Byte* places[2] = {IndexFile->ChangedPlace(leaf.Page), IndexFile->ChangedPlace(leaf.Page + 512)};
    if (!places[0] || !places[1])
        return false;
    ForgetNode(leaf.Page);
    const Integer at = tableEnd + leaf.Slot * EntryLength;
    std::memmove(page + at + EntryLength, page + at, static_cast<std::size_t>(used - at));
    std::memcpy(page + at, item, static_cast<std::size_t>(EntryLength));
    PutLE(page, 2, static_cast<Cardinal>(leaf.Count + 1));
    // Back to the cache: the count, and the items from the slot on.
    const auto put = [&](Integer from, Integer to) {
        for (int half = 0; half < 2; ++half) {
            const Integer a = std::max<Integer>(from, half * 512);
            const Integer b = std::min<Integer>(to, half * 512 + 512);
            if (a < b)
                std::memcpy(places[half] + (a - half * 512), page + a, static_cast<std::size_t>(b - a));
        }
    };
    put(0, 2);
    put(at, used + EntryLength);
    return true;
}

bool JQobjNTXTag::ReadHeader()
{
    HeaderChanged = false;
    Byte h[kPage];
    if (NTXFile()->FileEnd < kPage || !IndexFile->ReadPage(0, h, kPage))
        return false;
    const Cardinal signature = GetLE(h, 2);
    const auto root = static_cast<Integer>(GetLE(h + 4, 4));
    const auto entrySize = static_cast<Integer>(GetLE(h + 12, 2));
    const auto keyLength = static_cast<Integer>(GetLE(h + 14, 2));
    const auto maxKeys = static_cast<Integer>(GetLE(h + 18, 2));
    if ((signature != 6 && signature != 7) || keyLength < 1 || keyLength > MaxKeyLength ||
        entrySize != keyLength + 8 || maxKeys < 2 || 2 + 2 * (maxKeys + 1) + (maxKeys + 1) * entrySize > kPage)
        return false;
    const String keyExpression(reinterpret_cast<const char*>(h + 22), strnlen(reinterpret_cast<const char*>(h + 22), 256));
    if (Trim(keyExpression).empty())
        return false;
    KeyLength = keyLength;
    EntryLength = entrySize;
    MaxKeys = maxKeys;
    HalfPage = static_cast<Word>(GetLE(h + 20, 2));
    KeyDecimals = static_cast<Word>(GetLE(h + 16, 2));
    if (!ValidPage(root))
        return false;
    RootPage = root;
    NTXFile()->VersionCounter = static_cast<Word>(GetLE(h + 2, 2));
    // Other programs keep the unique flag at 278 and the descending one at
    // 280, where it is written; one at 279, where some describe it, is read too.
    Unique = h[278] == 1;
    Negated = h[280] == 1 || h[279] == 1;
    Ascending = !Negated;
    KeyExpression = keyExpression;
    ForExpression = (signature & 1) ? String(reinterpret_cast<const char*>(h + 282),
                                             strnlen(reinterpret_cast<const char*>(h + 282), kPage - 282))
                                    : String();
    HasFor = !Trim(ForExpression).empty();
    if (!CompileHeaderExpressions(0))
        return false;
    KeyType = 'C';
    if (KeyHandler) {
        if (KeyHandler->ResultType == jqtDate)
            KeyType = 'D';
        else if (KeyHandler->ResultType == jqtNumber || KeyHandler->ResultType == jqtInteger ||
                 KeyHandler->ResultType == jqtDateTime)
            KeyType = 'N';
    }
    return true;
}

void JQobjNTXTag::WriteHeader()
{
    Byte h[kPage];
    std::memset(h, 0, sizeof h);
    PutLE(h, 2, HasFor ? 7 : 6);
    PutLE(h + 2, 2, NTXFile()->VersionCounter);
    PutLE(h + 4, 4, static_cast<Cardinal>(RootPage));
    PutLE(h + 12, 2, static_cast<Cardinal>(EntryLength));
    PutLE(h + 14, 2, static_cast<Cardinal>(KeyLength));
    PutLE(h + 16, 2, KeyDecimals);
    PutLE(h + 18, 2, static_cast<Cardinal>(MaxKeys));
    PutLE(h + 20, 2, HalfPage);
    const String key = KeyExpression.substr(0, 255);
    std::memcpy(h + 22, key.data(), key.size());
    h[278] = Unique ? 1 : 0;
    h[280] = Ascending ? 0 : 1;
    if (HasFor) {
        const String condition = ForExpression.substr(0, kPage - 282 - 1);
        std::memcpy(h + 282, condition.data(), condition.size());
    }
    IndexFile->WritePage(0, h, kPage);
    HeaderChanged = false;
}

namespace {

// Writes a tag bottom-up from keys in order. Each level takes a number of
// items a page (spread so that its last page is not left nearly empty);
// the key that arrives at a full leaf goes up as the separator after it.
// An interior level that is full when an item arrives is closed with that
// item's child as its rightmost child, and the item's key goes one level
// up. A level of x items in groups of c + 1 ends with x mod (c + 1) items
// on its last page: c is chosen so that this is never 0, so no level ends
// on a page without keys (given the exact key count; a unique tag may
// drop keys the count still holds).
class NTXBuilder {
public:
    NTXBuilder(JQobjNTXTag* tag, Integer keys) : tag_(tag)
    {
        for (Integer items = std::max<Integer>(keys, 1);;) {
            const Integer c = PerPage(items, tag->MaxKeys);
            perPage_.push_back(c);
            items /= c + 1;
            if (items == 0)
                break;
        }
        levels_.resize(1);
    }

    void Add(const JQobjIndexKeyData& key) { Add(key.Data, key.IsEmpty() ? 0 : key.Size, key.EntryLink); }

    // The next key's bytes (size of them) and its record.
    void Add(const Byte* key, Integer size, Integer record)
    {
        if (levels_[0].count >= perPage_[0]) {
            const Integer page = Close(0, 0);
            Push(1, key, size, record, page);
            return;
        }
        Put(levels_[0], key, size, record, 0);
    }

    // Writes what is left; answers the root page.
    Integer Finish()
    {
        Integer below = Close(0, 0);
        for (std::size_t level = 1; level < levels_.size(); ++level) {
            if (level + 1 == levels_.size() && levels_[level].count == 0)
                break;
            below = Close(level, below);
        }
        return below;
    }

private:
    // A page being filled: its items as the page stores them, one after another.
    struct Level {
        std::vector<Byte> items;
        Integer count = 0;
    };

    // Items a page for a level of items: the even spread, or the nearest
    // count that leaves the last page some.
    static Integer PerPage(Integer items, Integer max)
    {
        const Integer pages = items / max + 1;
        const Integer spread = std::clamp<Integer>((items + pages - 1) / pages, 1, max);
        for (Integer d = 0; d < max; ++d) {
            if (spread - d >= 1 && items % (spread - d + 1) != 0)
                return spread - d;
            if (spread + d <= max && items % (spread + d + 1) != 0)
                return spread + d;
        }
        return spread;
    }

    // The item as the page stores it: child (0 in a leaf), record, key blank-padded.
    void Put(Level& l, const Byte* key, Integer size, Integer record, Integer child)
    {
        const Integer length = tag_->EntryLength;
        // Grown once to a full page: a level's page is refilled in place.
        const auto need = static_cast<std::size_t>((l.count + 1) * length);
        if (l.items.size() < need)
            l.items.resize(need);
        Byte* at = l.items.data() + static_cast<std::size_t>(l.count * length);
        PutLE(at, 4, static_cast<Cardinal>(child));
        PutLE(at + 4, 4, static_cast<Cardinal>(record));
        const Integer n = std::min(size, tag_->KeyLength);
        if (n > 0)
            CopyKeyBytes(at + 8, key, n);
        std::memset(at + 8 + n, ' ', static_cast<std::size_t>(length - 8 - n));
        ++l.count;
    }

    void Push(std::size_t level, const Byte* key, Integer size, Integer record, Integer child)
    {
        if (levels_.size() <= level)
            levels_.resize(level + 1);
        const Integer perPage = level < perPage_.size() ? perPage_[level] : tag_->MaxKeys;
        if (levels_[level].count >= perPage) {
            const Integer page = Close(level, child);
            Push(level + 1, key, size, record, page);
            return;
        }
        Put(levels_[level], key, size, record, child);
    }

    // Writes the level's page (interior: with that rightmost child) at a new page.
    Integer Close(std::size_t level, Integer rightmost)
    {
        const Integer page = tag_->IndexFile->AllocatePage();
        Level& l = levels_[level];
        pointers_.clear();
        for (Integer i = 0; i < l.count; ++i)
            pointers_.push_back(l.items.data() + static_cast<std::size_t>(i * tag_->EntryLength));
        tag_->WriteItems(page, pointers_.data(), l.count, level == 0 ? 0 : rightmost);
        l.count = 0;
        return page;
    }

    JQobjNTXTag* tag_;
    std::vector<Integer> perPage_; // by level, leaves first
    std::vector<Level> levels_;
    std::vector<const Byte*> pointers_;
};

} // namespace

std::unique_ptr<TjqSort> JQobjNTXTag::NewRebuildSort()
{
    // Of equal keys a unique sort keeps the first in its order: descending,
    // the last record. A descending unique tag keeps the first record, as
    // appending does, so its sort keeps them all and DrainSorted chooses.
    return std::make_unique<JQobjSortNTX>(KeyLength + 1, Ascending, Unique && Ascending);
}

void JQobjNTXTag::Rebuild()
{
    Release();
    ForgetNodes();
    HeaderChanged = true;
    // The new pages are written once and not read back: a few cache places
    // carry them to the file in long writes, and the memory the cache would
    // take is left to the sort.
    struct CacheLimit {
        explicit CacheLimit(JQobjIndexFile* f) : file(f), pages(f->CachePages)
        {
            file->CachePages = std::min<std::size_t>(pages, BuildCachePages);
        }
        ~CacheLimit() { file->CachePages = pages; }
        CacheLimit(const CacheLimit&) = delete;
        CacheLimit& operator=(const CacheLimit&) = delete;
        JQobjIndexFile* file;
        std::size_t pages;
    } limit(IndexFile);
    Integer records = 0;
    const std::unique_ptr<TjqSort> gathered = jq6_idxfmt::TakeRebuildKeys(this, records);
    TjqSort& sort = *gathered;
    if (sort.KeyCount == 0) {
        WriteEmptyRoot();
    } else {
        NTXBuilder builder(this, sort.KeyCount);
        if (sort.AscendingOrder) {
            // Keys in the order they go, taken as bytes.
            jq6_idxfmt::DrainSortedBytes(this, sort, records,
                                         [&](const Byte* bytes, Integer size, Byte, Integer record) {
                                             builder.Add(bytes, size, record);
                                         });
        } else {
            jq6_idxfmt::DrainSorted(this, sort, records, [&](const JQobjIndexKeyData& key) { builder.Add(key); });
        }
        RootPage = builder.Finish();
    }
    WriteHeader();
}

// --- JQobjNTXFile ------------------------------------------------------------------------

JQobjNTXFile::JQobjNTXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                           bool readWrite)
    : JQobjIndexFile(table)
{
    CachePages = NtxCachePages;
    if (!OpenIndexDisk(table, name, overwrite, create, shared, readWrite, ".ntx"))
        throw EPelmiraError(Format(jq6_cnst::SFileNotFound, Trim(name)));
    ReadIndexHeader();
    Valid = !Corrupted;
}

void JQobjNTXFile::ReadIndexHeader()
{
    FileEnd = DiskFile->FileSize();
    allocatedEnd_ = 0;
    if (FileEnd > 0) {
        NextFreePage = FileEnd;
        auto tag = std::make_unique<JQobjNTXTag>(this, BareFileName(IndexFileName));
        if (tag->ReadHeader())
            Tags.push_back(std::move(tag));
        else
            MarkCorrupted(0);
    } else {
        NextFreePage = 0;
        VersionCounter = 1;
    }
}

Integer JQobjNTXFile::FindEndOfFile()
{
    FileEnd = std::max(FileEnd, DiskFile->FileSize());
    return DiskFile->FileSize();
}

Integer JQobjNTXFile::AllocatePage()
{
    // Pages allocated but still in the page cache are not in the file size.
    if (NextFreePage < 0)
        NextFreePage = std::max(FindEndOfFile(), allocatedEnd_);
    const Integer page = (NextFreePage + kPage - 1) / kPage * kPage;
    NextFreePage = page + kPage;
    allocatedEnd_ = std::max(allocatedEnd_, NextFreePage);
    ClaimPage(page, kPage);
    return page;
}

Integer JQobjNTXFile::AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                             const String& forExpression)
{
    return jq6_idxfmt::StartSingleOrder<JQobjNTXTag>(this, allocatedEnd_, name, keyExpression, unique, ascending,
                                                    forExpression);
}

void JQobjNTXFile::ResetIndexFile()
{
    jq6_idxfmt::ResetSingleOrder(this, allocatedEnd_, 2 * kPage, kPage, kPage, [this] { VersionCounter = 1; });
}

void JQobjNTXFile::Reindex()
{
    JQobjNTXTag* tag = Tag();
    if (!tag)
        return;
    if (jq6_idxfmt::RebuildBeside(
            this,
            [this](const String& path) {
                return std::make_unique<JQobjNTXFile>(Owner, path, true, true, false, true);
            },
            [] {}, [this] { ReadIndexHeader(); }))
        return;
    // Emptied and built under one lock: a reader never finds it empty. The
    // header keeps the tag's definition meanwhile, for the rebuild that
    // follows a program stopped within.
    WithWholeFileLocked([&] {
        ResetIndexFile();
        if (Owner && Owner->RecordCount > 0)
            tag->Rebuild();
    });
}

bool JQobjNTXFile::UpdateAllTags(Integer recordNumber, bool appending)
{
    JQobjNTXTag* tag = Tag();
    if (tag && DiskFile->SharedMode()) {
        // The header is written before the key goes in: it must be the one
        // on disk (under the index lock the caller holds), since another
        // writer may have moved the root, and raised the counter, since
        // this one last read it.
        tag->ReadRootPage();
        Byte h[4];
        if (!ReadPage(0, h, sizeof h))
            RaiseCorrupted(0);
        VersionCounter = static_cast<Word>(GetLE(h + 2, 2));
    }
    if (tag) {
        VersionCounter = static_cast<Word>((VersionCounter >= 0x7FFF ? 0 : VersionCounter) + 1);
        // Others read the counter of a shared file at once; a file opened
        // alone has its header written with its pages.
        if (DiskFile->SharedMode())
            tag->WriteHeader();
        else
            tag->HeaderChanged = true;
    }
    if (tag && appending && tag->AppendsInPages()) {
        NextFreePage = -1;
        return tag->AppendRecord(recordNumber);
    }
    return JQobjIndexFile::UpdateAllTags(recordNumber, appending);
}

void JQobjNTXFile::FlushPages()
{
    JQobjNTXTag* tag = Tag();
    if (tag && tag->HeaderChanged && !Corrupted)
        tag->WriteHeader();
    JQobjIndexFile::FlushPages();
}

bool JQobjNTXFile::ChangedByOthers()
{
    if (!DiskFile->SharedMode())
        return false;
    Byte header[512];
    if (!ReadPage(0, header, 512))
        return true;
    return GetLE(header + 2, 2) != VersionCounter;
}

bool JQobjNTXFile::ReadChangeCounter(Cardinal& counter)
{
    Byte header[512];
    if (!DiskFile->SharedMode() || !ReadPage(0, header, 512))
        return false;
    counter = static_cast<Cardinal>(GetLE(header + 2, 2));
    return true;
}
