/*
 * Keeps an index file with a single order: block 0 is the header, and the other blocks are nodes
 * of a tree whose leaves point to table records and whose inner nodes point to child blocks. On
 * opening, the file object lets a tag read the header and either keeps that tag or marks the file
 * corrupted. Afterwards the file hands out blocks while the tag turns block bytes into nodes and
 * back. The key layout has to be set, from the header or from a sample key, before a node is read
 * or written. A rebuild sorts the keys, builds the nodes and writes the header last, when the root
 * is known.
 */
#include "dbase/jq6_ndx.h"

#include <algorithm>
#include <cstring>
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sql.h"

namespace {

constexpr Integer kBlock = JQobjNDXTag::BlockSize;
// Stands in for the missing key of the rightmost child in a numeric inner node, so that ordinary
// keys compare below it.
constexpr double kHigh = 1.7e308;
// Stored for an empty date, which therefore sorts behind the real dates.
constexpr double kNoDate = 1e100;

} // namespace

// --- JQobjNDXTag -------------------------------------------------------------------------

JQobjNDXTag::JQobjNDXTag(JQobjNDXFile* file, const String& name) : JQobjPagedIndexTag(file)
{
    TagName = UpperCase(name);
    IndexKind = "NDX";
    StrDefaultWidth = 1;
    HeaderPage = 0;
    // The direction is kept but the order is always ascending; the format has no FOR condition.
    AscendingOnly = true;
}

JQobjNDXFile* JQobjNDXTag::NDXFile() const
{
    return static_cast<JQobjNDXFile*>(IndexFile);
}

bool JQobjNDXTag::ValidBlock(Integer block) const
{
    // Block 0 is the header and never a node, so a zero link is refused too.
    return block >= 1 && block < NDXFile()->BlockLimit();
}

void JQobjNDXTag::ToIndexForm(JQobjIndexKeyData* key, bool trim)
{
    if (KeyType == 'C') {
        if (key->Kind != kvCharacter)
            key->SetString(key->AsString());
        // A longer text is cut to the key length. Trimming matches ReadNode, which drops the
        // trailing blanks of stored keys.
        key->Size = std::min(key->Size, KeyLength);
        if (trim)
            key->TrimBlanks();
        return;
    }
    if (KeyType == 'D') {
        const double julian = key->IsEmpty() ? 0 : (key->Kind == kvNumeric ? key->AsFloat() : key->AsDate());
        // An empty date, or a number below 0.1, becomes kNoDate and not 0, which would sort in
        // front.
        key->SetFloat(julian < 0.1 ? kNoDate : julian);
        return;
    }
    key->SetFloat(key->IsEmpty() ? 0 : key->AsFloat());
}

bool JQobjNDXTag::SetKeyLayout(const JQobjIndexKeyData& sample)
{
    Integer creationLength = 0;
    switch (KeyHandler->ResultType) {
    case jqtText: KeyType = 'C'; creationLength = sample.Size; break;
    case jqtBoolean: KeyType = 'C'; creationLength = 1; break;
    case jqtNumber:
    case jqtInteger:
    // Numbers and dates both store 8-byte keys; the 12 and the 8 only set the entry size. A number
    // gets (12 + 8 + 3) / 4 * 4 = 20 bytes and 504 / 20 = 25 keys in a block, a date 16 bytes and
    // 31 keys.
    case jqtDateTime: KeyType = 'N'; creationLength = 12; break;
    case jqtDate: KeyType = 'D'; creationLength = 8; break;
    default: return false;
    }
    if (creationLength < 1 || creationLength > MaxKeyLength)
        return false;
    KeyLength = KeyType == 'C' ? creationLength : 8;
    EntryLength = (creationLength + 8 + 3) / 4 * 4;
    MaxKeys = 504 / EntryLength;
    return true;
}

void JQobjNDXTag::ClearHeader()
{
    // A zeroed header has root 0, which ValidBlock refuses, so ReadHeader won't accept the file
    // until a real header is written.
    Byte zero[kBlock] = {};
    IndexFile->WritePage(0, zero, kBlock);
}

// Checks each link before it is followed. After a false answer the node may be partly filled and
// must not be used.
bool JQobjNDXTag::ReadNode(Integer page, JQobjIndexKey* node)
{
    if (!ValidBlock(page) || EntryLength < KeyLength + 8)
        return false;
    Byte buffer[kBlock];
    if (!IndexFile->ReadPage(page * kBlock, buffer, kBlock))
        return false;
    const Cardinal count = GetLE(buffer, 4);
    // There is no node type on disk: a leaf is known by the zero child link of its first entry. An
    // inner node has one child more than it has keys, hence count + 1.
    const bool leaf = GetLE(buffer + 4, 4) == 0;
    const Cardinal entries = leaf ? count : count + 1;
    // Testing count first keeps a damaged, huge value out of the multiplication. With 20-byte
    // entries, 25 of them end at byte 504.
    if (count > static_cast<Cardinal>(MaxKeys) || 4 + entries * static_cast<Cardinal>(EntryLength) > kBlock)
        return false;
    node->NodePage = page;
    node->NodeKind = leaf ? 3 : 2;
    node->LeftPage = node->RightPage = -1;
    RecycleEntries(node->Entries);
    node->Entries.reserve(entries);
    for (Cardinal i = 0; i < entries; ++i) {
        const Byte* at = buffer + 4 + i * static_cast<Cardinal>(EntryLength);
        const auto child = static_cast<Integer>(GetLE(at, 4));
        const auto record = static_cast<Integer>(GetLE(at + 4, 4));
        if (leaf ? record < 1 : (!ValidBlock(child) || child == page))
            return false;
        auto entry = NewEntry();
        // The last child has no key on disk. It gets a very high one, so a search for a key above
        // all the others goes down into it.
        if (!leaf && i == count) {
            if (KeyType == 'C') {
                const Byte high = 0xFF;
                entry->SetRaw(&high, 1, kvCharacter);
            } else {
                entry->SetFloat(kHigh);
            }
        } else if (KeyType == 'C') {
            Integer length = KeyLength;
            while (length > 0 && at[8 + length - 1] == ' ')
                --length;
            entry->SetRaw(at + 8, length, kvCharacter);
        } else {
            entry->SetRaw(at + 8, 8, kvNumeric);
        }
        entry->EntryRecord = 0;
        // One field serves both kinds of node: the record number in a leaf, the child block in an
        // inner node.
        entry->EntryLink = leaf ? record : child;
        node->Entries.push_back(std::move(entry));
    }
    return true;
}

bool JQobjNDXTag::WriteNode(JQobjIndexKey* node)
{
    const bool leaf = node->IsLeaf();
    const Integer count = node->Count();
    if (count > MaxKeys || (!leaf && count == 0))
        return false;
    Byte block[kBlock];
    std::memset(block, 0, sizeof block);
    // The rightmost child isn't counted, as ReadNode expects: an inner node with 5 children stores
    // 4.
    PutLE(block, 4, static_cast<Cardinal>(leaf ? count : count - 1));
    for (Integer i = 0; i < count; ++i) {
        const JQobjIndexKeyData* e = node->Entry(static_cast<int>(i));
        Byte* at = block + 4 + i * EntryLength;
        // The zero written here for a leaf is what ReadNode recognises it by.
        PutLE(at, 4, leaf ? 0 : static_cast<Cardinal>(e->EntryLink));
        PutLE(at + 4, 4, leaf ? static_cast<Cardinal>(e->EntryLink) : 0);
        if (!leaf && i == count - 1)
            break; // only the rightmost child
        if (KeyType == 'C') {
            // Text keys are padded with blanks to the full width; ReadNode takes them off again.
            std::memset(at + 8, ' ', static_cast<std::size_t>(KeyLength));
            const Integer n = std::min(e->IsEmpty() ? 0 : e->Size, KeyLength);
            if (n > 0)
                std::memcpy(at + 8, e->Data, static_cast<std::size_t>(n));
        } else {
            const double x = e->AsFloat();
            std::memcpy(at + 8, &x, 8);
        }
    }
    return IndexFile->WritePage(node->NodePage * kBlock, block, kBlock);
}

bool JQobjNDXTag::ReadHeader()
{
    HeaderChanged = false;
    Byte h[kBlock];
    if (NDXFile()->FileEnd < kBlock || !IndexFile->ReadPage(0, h, kBlock))
        return false;
    const auto root = static_cast<Integer>(GetLE(h, 4));
    const auto keyLength = static_cast<Integer>(GetLE(h + 12, 2));
    const auto maxKeys = static_cast<Integer>(GetLE(h + 14, 2));
    const Cardinal type = GetLE(h + 16, 2);
    const auto entrySize = static_cast<Integer>(GetLE(h + 18, 2));
    // All these fields are checked before any is stored in the tag, since ReadNode relies on them
    // to stay inside its block buffer.
    if (!ValidBlock(root) || keyLength < 1 || keyLength > MaxKeyLength || type > 1 || (type == 1 && keyLength != 8) ||
        entrySize < keyLength + 8 || maxKeys < 2 || 4 + maxKeys * entrySize > kBlock)
        return false;
    const String keyExpression(reinterpret_cast<const char*>(h + 24), strnlen(reinterpret_cast<const char*>(h + 24), 488));
    if (Trim(keyExpression).empty())
        return false;
    RootPage = root;
    KeyLength = keyLength;
    MaxKeys = maxKeys;
    EntryLength = entrySize;
    Unique = h[23] != 0;
    Ascending = true;
    KeyExpression = keyExpression;
    ForExpression.clear();
    HasFor = false;
    if (!CompileHeaderExpressions(type == 1 ? 'N' : 'C'))
        return false;
    KeyType = 'C';
    // The header has one type for numbers and dates. The result type of the compiled expression
    // tells them apart, and ToIndexForm needs that for empty keys.
    if (type == 1) {
        KeyType = 'N';
        if (KeyHandler && KeyHandler->ResultType == jqtDate)
            KeyType = 'D';
    }
    return true;
}

void JQobjNDXTag::WriteHeader()
{
    Byte h[kBlock];
    std::memset(h, 0, sizeof h);
    PutLE(h, 4, static_cast<Cardinal>(RootPage));
    PutLE(h + 4, 4, static_cast<Cardinal>(NDXFile()->BlockLimit()));
    PutLE(h + 12, 2, static_cast<Cardinal>(KeyLength));
    PutLE(h + 14, 2, static_cast<Cardinal>(MaxKeys));
    PutLE(h + 16, 2, KeyType == 'C' ? 0 : 1);
    PutLE(h + 18, 2, static_cast<Cardinal>(EntryLength));
    h[23] = Unique ? 1 : 0;
    // One byte less than the 488 that ReadHeader scans, so a zero always follows the expression.
    const String key = KeyExpression.substr(0, 487);
    std::memcpy(h + 24, key.data(), key.size());
    IndexFile->WritePage(0, h, kBlock);
    HeaderChanged = false;
}

std::unique_ptr<TjqSort> JQobjNDXTag::NewRebuildSort()
{
    return std::make_unique<JQobjSortNdx>(KeyLength + 1, Unique);
}

void JQobjNDXTag::Rebuild()
{
    Release();
    // Nodes held from the old tree must not be used or written over the new one.
    ForgetNodes();
    HeaderChanged = true;
    Integer records = 0;
    const std::unique_ptr<TjqSort> sort = jq6_idxfmt::TakeRebuildKeys(this, records);
    jq6_idxfmt::TjqHighKeyBuilder builder(this);
    jq6_idxfmt::DrainSorted(this, *sort, records, [&](const JQobjIndexKeyData& key) { builder.Add(key); });
    RootPage = builder.Finish();
    // Root 0 means that the builder got no keys; the file still needs a root block that ReadHeader
    // can accept.
    if (RootPage == 0)
        WriteEmptyRoot();
    WriteHeader();
}

// --- JQobjNDXFile ------------------------------------------------------------------------

JQobjNDXFile::JQobjNDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                           bool readWrite)
    : JQobjIndexFile(table)
{
    if (!OpenIndexDisk(table, name, overwrite, create, shared, readWrite, ".ndx"))
        throw EPelmiraError(Format(jq6_cnst::SFileNotFound, Trim(name)));
    ReadIndexHeader();
    Valid = !Corrupted;
}

void JQobjNDXFile::ReadIndexHeader()
{
    FileEnd = DiskFile->FileSize();
    allocatedEnd_ = 0;
    // A file just created is empty and gets no tag here; that is not treated as damage.
    if (FileEnd > 0) {
        NextFreePage = FileEnd / kBlock;
        auto tag = std::make_unique<JQobjNDXTag>(this, BareFileName(IndexFileName));
        if (tag->ReadHeader())
            Tags.push_back(std::move(tag));
        else
            MarkCorrupted(0);
    } else {
        NextFreePage = 0;
    }
}

Integer JQobjNDXFile::FindEndOfFile()
{
    // FileEnd is only ever raised here, while the answer counts the whole blocks really on disk.
    FileEnd = std::max(FileEnd, DiskFile->FileSize());
    return DiskFile->FileSize() / kBlock;
}

Integer JQobjNDXFile::AllocatePage()
{
    // Blocks allocated but still in the page cache are not in the file size.
    if (NextFreePage < 0)
        NextFreePage = std::max(FindEndOfFile(), allocatedEnd_);
    const Integer block = NextFreePage++;
    allocatedEnd_ = std::max(allocatedEnd_, NextFreePage);
    // The header names the next free block: other readers read no block past it.
    if (JQobjNDXTag* tag = Tag())
        tag->HeaderChanged = true;
    ClaimPage(block * kBlock, kBlock);
    return block;
}

Integer JQobjNDXFile::AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                             const String& forExpression)
{
    return jq6_idxfmt::StartSingleOrder<JQobjNDXTag>(this, allocatedEnd_, name, keyExpression, unique, ascending,
                                                    forExpression);
}

void JQobjNDXFile::ResetIndexFile()
{
    jq6_idxfmt::ResetSingleOrder(this, allocatedEnd_, 2 * kBlock, 1, 2, [] {});
}

void JQobjNDXFile::Reindex()
{
    JQobjNDXTag* tag = Tag();
    if (!tag)
        return;
    // Tried first: the order is built in a second file opened for this object alone, and the
    // header is read again afterwards. Only if that doesn't succeed is this file rebuilt in place.
    if (jq6_idxfmt::RebuildBeside(
            this,
            [this](const String& path) {
                return std::make_unique<JQobjNDXFile>(Owner, path, true, true, false, true);
            },
            [] {}, [this] { ReadIndexHeader(); }))
        return;
    // Emptied and built under one lock: a reader never finds it empty.
    WithWholeFileLocked([&] {
        ResetIndexFile();
        // Block 0 stays with the header, so the new nodes start at block 1. With no records the
        // emptied file is left as it is.
        NextFreePage = 1;
        if (Owner && Owner->RecordCount > 0)
            tag->Rebuild();
    });
}
