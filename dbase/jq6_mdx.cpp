/*
 * Keeps the tags of a multiple-index file as B-trees of fixed-size nodes, addressed by 512-byte
 * block numbers. A tag turns keys into their stored form, reads and writes its own nodes and
 * header, and relies on the file object for block allocation, range checks and the tag table. New
 * blocks stay in a fresh set until their first write, which is how a node write knows to chain the
 * node to the tag's previous one. Node writes and allocations mark the file header stale, and it
 * is rewritten after them at a flush or at the close. With a shared file, header blocks are looked
 * up again in the tag table before use, since a rebuild elsewhere may have moved them.
 */
#include "dbase/jq6_mdx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include "classlib/core/Scoped.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sql.h"

namespace {

// Stands in for the missing key of an interior node's rightmost child in number and date tags. It
// has to exceed kNoDate as well, or records without a date would sort past the last child.
constexpr double kHigh = 1.7e308;
// Key of an empty date. It is larger than any real Julian day, so in an ascending tag records
// without a date come last.
constexpr double kNoDate = 1e100;
// One exponent byte, one byte for sign and digit count, and ten digit bytes. PackNumber fills at
// most eight of the ten, as it keeps fifteen digits.
constexpr Integer kPackedLength = 12;
// Keys are held to 100 bytes, the longest the other programs that read and
// write these files take: a longer key would make a file only this engine
// reads (a new tag is refused, a tag header claiming one is taken as damaged).
constexpr Integer kMaxKeyLength = 100;

// Writes three bytes: year mod 100, month, day. 2024 is stored as 24, so the century is lost.
void PutToday(Byte* at)
{
    Word year = 0, month = 0, day = 0;
    DBFDate().JulianToDate(DBFDate().TodayJulian(), year, month, day);
    at[0] = static_cast<Byte>(year % 100);
    at[1] = static_cast<Byte>(month);
    at[2] = static_cast<Byte>(day);
}

} // namespace

// --- JQobjMDXTag -------------------------------------------------------------------------

JQobjMDXTag::JQobjMDXTag(JQobjMDXFile* file, Integer headerBlock, const String& name) : JQobjPagedIndexTag(file)
{
    // The node size is copied from the file here, so the file's BlockSize must be settled before a
    // tag is made; OpenHeader reads it before its tag loop.
    HeaderPage = headerBlock;
    TagName = UpperCase(name);
    IndexKind = "MDX";
    StrDefaultWidth = 10;
    NodeSize = file->BlockSize;
}

JQobjMDXFile* JQobjMDXTag::MDXFile() const
{
    // The cast holds because the constructor accepts nothing but a JQobjMDXFile.
    return static_cast<JQobjMDXFile*>(IndexFile);
}

// Prints the number in scientific form and packs its digits two to a byte. 123.45 prints as
// 1.23450000000000e+02, so the exponent is 3 and the digits are 12345: the bytes become 55, 25
// (three digit bytes, six digits, times 4 plus 1), then 0x12, 0x34, 0x50. Zero and non-finite
// values keep the preset 52, 1 and no digits.
void JQobjMDXTag::PackNumber(double value, Byte* packed)
{
    std::memset(packed, 0, kPackedLength);
    packed[0] = 52;
    packed[1] = 1;
    if (!std::isfinite(value) || value == 0)
        return;
    // Fifteen significant digits: d.dddddddddddddde+x.
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    String digits;
    for (const char* p = text; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    // The printed form has one digit before the point, while the stored exponent counts all the
    // digits before it, hence the extra 1.
    int exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
    // Larger magnitudes are held at fifteen nines: 1e20 is stored as 999999999999999, so all
    // numbers beyond that limit share one key per sign.
    if (exponent > 15) {
        exponent = 15;
        digits.assign(15, '9');
    }
    // The exponent is stored plus 52 in an unsigned byte, so -52 gives 0 and is the lowest that
    // fits.
    if (exponent < -52)
        return; // below what the form holds: zero
    // Trailing zeros carry no value, as the exponent keeps the scale: 100 is stored as the single
    // digit 1 with exponent 3.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // An odd number of digits takes a whole last byte whose low half stays 0.
    const int bytes = static_cast<int>((digits.size() + 1) / 2);
    packed[0] = static_cast<Byte>(exponent + 52);
    packed[1] = static_cast<Byte>((bytes * 2) * 4 + 1 + (value < 0 ? 0x80 : 0));
    for (std::size_t i = 0; i < digits.size(); ++i)
        packed[2 + i / 2] |= static_cast<Byte>((digits[i] - '0') << (i % 2 == 0 ? 4 : 0));
}

// Reads the digit bytes as one whole number, then scales it. The bytes 55, 25, 0x12, 0x34, 0x50
// give 123450 times 10 to the power 55 - 52 - 6 = -3, which is 123.45. The value is left unset
// when the form is damaged.
bool JQobjMDXTag::UnpackNumber(const Byte* packed, double& value)
{
    // The shift drops the low bits and the mask removes the sign bit, leaving half the digit
    // count, that is, the number of digit bytes. More than ten would run past the twelve-byte key.
    const int bytes = (packed[1] >> 3) & 0x0F;
    if (bytes > 10)
        return false;
    double digits = 0;
    for (int i = 0; i < bytes; ++i) {
        const int high = packed[2 + i] >> 4;
        const int low = packed[2 + i] & 0x0F;
        if (high > 9 || low > 9)
            return false;
        digits = digits * 100 + high * 10 + low;
    }
    value = digits * std::pow(10.0, packed[0] - 52 - 2 * bytes);
    if (packed[1] & 0x80)
        value = -value;
    return true;
}

// Brings a key to exactly what ReadNode would return for it, so that a searched key and a stored
// one can compare equal. Text is cut to the key length, dates become doubles and numbers lose what
// packing loses.
void JQobjMDXTag::ToIndexForm(JQobjIndexKeyData* key, bool trim)
{
    if (KeyType == 'C') {
        if (key->Kind != kvCharacter)
            key->SetString(key->AsString());
        key->Size = std::min(key->Size, KeyLength);
        if (trim)
            key->TrimBlanks();
        return;
    }
    if (KeyType == 'D') {
        // An empty key, or a day number below 0.1, counts as no date. Numeric keys are taken as
        // Julian days already.
        const double julian = key->IsEmpty() ? 0 : (key->Kind == kvNumeric ? key->AsFloat() : key->AsDate());
        key->SetFloat(julian < 0.1 ? kNoDate : julian);
        return;
    }
    // Numbers compare as they are stored: at fifteen digits.
    Byte packed[kPackedLength];
    // The round trip drops digits past the fifteenth: 0.30000000000000004 packs to the same bytes
    // as 0.3. Without it, a search for the computed value would miss the stored key.
    PackNumber(key->IsEmpty() ? 0 : key->AsFloat(), packed);
    double value = 0;
    UnpackNumber(packed, value);
    key->SetFloat(value);
}

// Derives the stored key type and node capacity from the key expression's result type. Only text
// takes its length from the sample, so the sample must have the full width of the key. Returns
// false for a result type that cannot be a key or a length outside 1 to 100.
bool JQobjMDXTag::SetKeyLayout(const JQobjIndexKeyData& sample)
{
    switch (KeyHandler->ResultType) {
    case jqtText: KeyType = 'C'; KeyLength = sample.Size; break;
    case jqtBoolean: KeyType = 'C'; KeyLength = 1; break;
    case jqtNumber:
    case jqtInteger:
    case jqtDateTime: KeyType = 'N'; KeyLength = kPackedLength; break;
    case jqtDate: KeyType = 'D'; KeyLength = 8; break;
    default: return false;
    }
    if (KeyLength < 1 || KeyLength > kMaxKeyLength)
        return false;
    // A 10-byte key gives (10 + 4 + 3) / 4 * 4 = 16 bytes per entry, and a 1,024-byte node then
    // holds 1016 / 16 - 1 = 62 keys. The entry given up leaves room for an interior node's
    // rightmost child, or for the zero pointer that marks a full leaf.
    EntryLength = (KeyLength + 4 + 3) / 4 * 4;
    MaxKeys = (NodeSize - 8) / EntryLength - 1;
    return true;
}

// Blanks the header block on disk and takes it out of the fresh set, as it has now been written.
void JQobjMDXTag::ClearHeader()
{
    std::vector<Byte> zero(static_cast<std::size_t>(NodeSize), 0);
    IndexFile->WritePage(HeaderPage * 512, zero.data(), NodeSize);
    MDXFile()->TakeFresh(HeaderPage);
}

bool JQobjMDXTag::ValidRoot(Integer page) const
{
    return MDXFile()->ValidNode(page);
}

// Loads a node into memory, checking every count and pointer before it is followed. A false return
// can leave the node partly filled, so its entries must not be used then.
bool JQobjMDXTag::ReadNode(Integer page, JQobjIndexKey* node)
{
    if (!MDXFile()->ValidNode(page) || EntryLength < KeyLength + 4)
        return false;
    std::vector<Byte> buffer(static_cast<std::size_t>(NodeSize));
    if (!IndexFile->ReadPage(page * 512, buffer.data(), NodeSize))
        return false;
    const Cardinal count = GetLE(buffer.data(), 4);
    // The first test bounds the count, which keeps the multiplication in the second from wrapping.
    // The second makes sure the pointer after the last key, read just below, lies inside the
    // buffer.
    if (count > static_cast<Cardinal>(MaxKeys) + 1 || 8 + (count + 1) * static_cast<Cardinal>(EntryLength) > static_cast<Cardinal>(NodeSize))
        return false;
    const Byte* after = buffer.data() + 8 + count * static_cast<Cardinal>(EntryLength);
    const bool leaf = GetLE(after, 4) == 0;
    const Cardinal entries = leaf ? count : count + 1;
    node->NodePage = page;
    node->NodeKind = leaf ? 3 : 2;
    node->LeftPage = -1;
    node->RightPage = static_cast<Integer>(GetLE(buffer.data() + 4, 4)); // the block link, kept as it was
    // The old entries go back for reuse only once the block has passed its checks; NewEntry
    // supplies the ones for this node.
    RecycleEntries(node->Entries);
    node->Entries.reserve(entries);
    for (Cardinal i = 0; i < entries; ++i) {
        const Byte* at = buffer.data() + 8 + i * static_cast<Cardinal>(EntryLength);
        const auto pointer = static_cast<Integer>(GetLE(at, 4));
        // A leaf pointer is a record number and starts at 1. A child pointer must be a block
        // within the file and not this node itself, which would make a descent loop.
        if (leaf ? pointer < 1 : (!MDXFile()->ValidNode(pointer) || pointer == page))
            return false;
        auto entry = NewEntry();
        if (!leaf && i == count) {
            // Above every key in the tag's order.
            if (KeyType == 'C') {
                const Byte high = Ascending ? 0xFF : 0x00;
                entry->SetRaw(&high, 1, kvCharacter);
            } else {
                entry->SetFloat(Ascending ? kHigh : -kHigh);
            }
        } else if (KeyType == 'C') {
            // Blank padding is taken off, matching the trimmed form of ToIndexForm; a key of
            // blanks only ends with length 0.
            Integer length = KeyLength;
            while (length > 0 && at[4 + length - 1] == ' ')
                --length;
            entry->SetRaw(at + 4, length, kvCharacter);
        } else if (KeyType == 'D') {
            entry->SetRaw(at + 4, 8, kvNumeric);
        } else {
            double value = 0;
            if (!UnpackNumber(at + 4, value))
                return false;
            entry->SetFloat(value);
        }
        entry->EntryRecord = 0;
        // Leaves and interior nodes both keep their pointer here: a record number in the one, a
        // child block in the other. WriteNode puts the same field back.
        entry->EntryLink = pointer;
        node->Entries.push_back(std::move(entry));
    }
    return true;
}

// Lays a node out in a zeroed block and writes it. The zeros matter: in a leaf, the pointer after
// the last key stays 0, and by that ReadNode tells a leaf from an interior node.
bool JQobjMDXTag::WriteNode(JQobjIndexKey* node)
{
    const bool leaf = node->IsLeaf();
    const Integer count = node->Count();
    // An interior node may hold one entry more than a leaf, its keyless rightmost child, and
    // cannot be without any child.
    if (count > MaxKeys + (leaf ? 0 : 1) || (!leaf && count == 0))
        return false;
    std::vector<Byte> block(static_cast<std::size_t>(NodeSize), 0);
    Integer link = std::max<Integer>(node->RightPage, 0);
    // True only at the first write of an allocated block; later writes keep the link the node was
    // read or first written with. If blocks 6, 8 and 10 are written in that order, they link to 0,
    // 6 and 8, and the tag header records 6 as first and 10 as last.
    if (MDXFile()->TakeFresh(node->NodePage)) {
        // A new node: linked to the tag's last written one.
        link = LastBlock;
        if (FirstBlock == 0)
            FirstBlock = node->NodePage;
        LastBlock = node->NodePage;
        node->RightPage = link;
        HeaderChanged = true;
    }
    // The stored count is of keys, so the rightmost child of an interior node is left out: 5
    // children are stored as 4.
    PutLE(block.data(), 4, static_cast<Cardinal>(leaf ? count : count - 1));
    PutLE(block.data() + 4, 4, static_cast<Cardinal>(link));
    for (Integer i = 0; i < count; ++i) {
        const JQobjIndexKeyData* e = node->Entry(static_cast<int>(i));
        Byte* at = block.data() + 8 + i * EntryLength;
        PutLE(at, 4, static_cast<Cardinal>(e->EntryLink));
        if (!leaf && i == count - 1)
            break; // only the rightmost child
        if (KeyType == 'C') {
            // Padding to the full length keeps the bytes of a shorter key defined and comparable;
            // ReadNode strips it again.
            std::memset(at + 4, ' ', static_cast<std::size_t>(KeyLength));
            const Integer n = std::min(e->IsEmpty() ? 0 : e->Size, KeyLength);
            if (n > 0)
                std::memcpy(at + 4, e->Data, static_cast<std::size_t>(n));
        } else if (KeyType == 'D') {
            const double x = e->AsFloat();
            std::memcpy(at + 4, &x, 8);
        } else {
            PackNumber(e->AsFloat(), at + 4);
        }
    }
    return IndexFile->WritePage(node->NodePage * 512, block.data(), NodeSize);
}

// Reads and checks the tag's header, then compiles its expressions. The layout fields are assigned
// only after all the numeric and key text checks pass, so a header rejected there leaves the
// former layout in place.
bool JQobjMDXTag::ReadHeader()
{
    HeaderChanged = false;
    if (!MDXFile()->ValidNode(HeaderPage))
        return false;
    std::vector<Byte> h(static_cast<std::size_t>(NodeSize));
    if (!IndexFile->ReadPage(HeaderPage * 512, h.data(), NodeSize))
        return false;
    const auto root = static_cast<Integer>(GetLE(h.data(), 4));
    const Byte format = h[8];
    const char type = static_cast<char>(h[9]);
    const auto keyLength = static_cast<Integer>(GetLE(h.data() + 12, 2));
    const auto maxKeys = static_cast<Integer>(GetLE(h.data() + 14, 2));
    const auto entrySize = static_cast<Integer>(GetLE(h.data() + 18, 2));
    // The sizes are taken from the file rather than computed anew, so they are checked against
    // each other: the key and its pointer must fit an entry, and the keys plus one more entry must
    // fit the node.
    if (!MDXFile()->ValidNode(root) || (type != 'C' && type != 'N' && type != 'D') || keyLength < 1 ||
        keyLength > kMaxKeyLength || (type == 'N' && keyLength != kPackedLength) || (type == 'D' && keyLength != 8) ||
        entrySize < keyLength + 4 || maxKeys < 2 || 8 + (maxKeys + 1) * entrySize > NodeSize)
        return false;
    const char* text = reinterpret_cast<const char*>(h.data());
    const String keyExpression(text + 24, strnlen(text + 24, 221));
    if (Trim(keyExpression).empty())
        return false;
    RootPage = root;
    KeyType = type;
    KeyLength = keyLength;
    MaxKeys = maxKeys;
    EntryLength = entrySize;
    // Uniqueness is accepted from either place it is recorded; WriteHeader sets both.
    Unique = (format & 0x40) != 0 || h[23] == 0x40;
    Ascending = (format & 0x08) == 0;
    Negated = !Ascending;
    KeyExpression = keyExpression;
    // The condition is read only when its flag is set and the node is large enough to reach offset
    // 762.
    ForExpression = h[245] == 1 && NodeSize > 762 ? String(text + 762, strnlen(text + 762, NodeSize - 762)) : String();
    HasFor = !Trim(ForExpression).empty();
    FirstBlock = static_cast<Integer>(GetLE(h.data() + 248, 4));
    LastBlock = static_cast<Integer>(GetLE(h.data() + 252, 4));
    return CompileHeaderExpressions(type);
}

Integer JQobjMDXTag::KeyTextLimit() const
{
    return kMaxKeyLength;
}

// In shared mode another program's rebuild may have moved this tag's header, so its block number
// is refreshed from the tag table before the root is read from it.
Integer JQobjMDXTag::ReadRootPage()
{
    if (IndexFile->DiskFile->SharedMode())
        MDXFile()->FollowTagTable();
    return JQobjPagedIndexTag::ReadRootPage();
}

// Builds the header from nothing, so it must run after the root, the first and last blocks and the
// layout are settled. A unique descending tag gets the format byte 0x10 + 0x40 + 0x08 = 0x58.
void JQobjMDXTag::WriteHeader()
{
    std::vector<Byte> h(static_cast<std::size_t>(NodeSize), 0);
    PutLE(h.data(), 4, static_cast<Cardinal>(RootPage));
    h[8] = static_cast<Byte>(0x10 | (Unique ? 0x40 : 0) | (Ascending ? 0 : 0x08));
    h[9] = static_cast<Byte>(KeyType);
    PutLE(h.data() + 12, 2, static_cast<Cardinal>(KeyLength));
    PutLE(h.data() + 14, 2, static_cast<Cardinal>(MaxKeys));
    PutLE(h.data() + 18, 2, static_cast<Cardinal>(EntryLength));
    h[23] = Unique ? 0x40 : 0;
    // The field has 221 bytes; stopping at 220 leaves a zero to end the text. The condition below
    // gives up one byte for the same reason.
    const String key = KeyExpression.substr(0, 220);
    std::memcpy(h.data() + 24, key.data(), key.size());
    h[245] = HasFor ? 1 : 0;
    h[246] = 1;
    PutLE(h.data() + 248, 4, static_cast<Cardinal>(FirstBlock));
    PutLE(h.data() + 252, 4, static_cast<Cardinal>(LastBlock));
    if (HasFor) {
        const String condition = ForExpression.substr(0, static_cast<std::size_t>(NodeSize - 762 - 1));
        std::memcpy(h.data() + 762, condition.data(), condition.size());
    }
    // The header block came from AllocatePage like a node's; once it is written it must not remain
    // marked as a node still to be linked.
    MDXFile()->TakeFresh(HeaderPage);
    IndexFile->WritePage(HeaderPage * 512, h.data(), NodeSize);
    HeaderChanged = false;
}

std::unique_ptr<TjqSort> JQobjMDXTag::NewRebuildSort()
{
    // A descending unique tag keeps the first record of a key (see the
    // same in the .ntx tag).
    return std::make_unique<JQobjSortMDX>((KeyType == 'C' ? KeyLength : 8) + 1, Ascending, Unique && Ascending);
}

// Drops the tree in memory, sorts the keys of the table and feeds them in order to a builder that
// makes new nodes. The header goes out last, since the root and the first and last blocks are
// known only when the builder has finished.
void JQobjMDXTag::Rebuild()
{
    Release();
    ForgetNodes();
    HeaderChanged = true;
    Integer records = 0;
    const std::unique_ptr<TjqSort> sort = jq6_idxfmt::TakeRebuildKeys(this, records);
    jq6_idxfmt::TjqHighKeyBuilder builder(this);
    jq6_idxfmt::DrainSorted(this, *sort, records, [&](const JQobjIndexKeyData& key) { builder.Add(key); });
    RootPage = builder.Finish();
    // No key was added, for instance because the FOR condition took no record; the tag still needs
    // a root that can be read.
    if (RootPage == 0)
        WriteEmptyRoot();
    WriteHeader();
}

// --- JQobjMDXFile ------------------------------------------------------------------------

JQobjMDXFile::JQobjMDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                           bool readWrite)
    : JQobjIndexFile(table)
{
    // While this is set, page writes do not count as changes and SaveTagTable does nothing, so
    // merely opening a file does not alter its change date.
    Opening = true;
    if (!OpenIndexDisk(table, name, overwrite, create, shared, readWrite, ".mdx"))
        throw EPelmiraError(Format(jq6_cnst::SFileNotFound, Trim(name)));
    FileEnd = DiskFile->FileSize();
    // A file of 512 bytes or less cannot hold a tag table, so it is given a new header; anything
    // longer must pass the checks of OpenHeader.
    if (FileEnd > 512)
        OpenHeader();
    else
        NewHeader();
    // A usable index that belongs to the table by name is announced in the table's own header,
    // unless that is already done or the table is read-only.
    if (table && !Corrupted && !table->HasProductionIndex && table->ReadWrite() && IsProductionIndexOf(*table)) {
        table->HasProductionIndex = 1;
        table->HeaderDirty = true;
        table->WriteHeader();
    }
    Valid = !Corrupted;
    Opening = false;
}

// The tags are released here rather than left to the base class, because releasing one may need
// AllocatePage and WritePage as this class overrides them, and a base destructor would no longer
// reach those.
JQobjMDXFile::~JQobjMDXFile()
{
    try {
        // The tags' last nodes may still allocate: they go first.
        for (auto& tag : Tags)
            tag->Release();
        SaveTagTable();
    } catch (const Exception&) {
        // Nothing may leave a destructor; the file keeps what reached it.
    }
}

// Offsets below HeaderSize are the file header and tag table. Counting those writes as well would
// mark the table stale by the very act of writing it.
bool JQobjMDXFile::WritePage(Integer offset, const void* buffer, Integer count)
{
    if (offset >= HeaderSize && !Opening)
        pagesWritten_ = true;
    return JQobjIndexFile::WritePage(offset, buffer, count);
}

// Writes the tag table if anything changed since the last time. Shared, the order is lock, follow,
// measure, write: WriteTagTable stores the header blocks held in memory, which would undo another
// program's rebuild if they were not refreshed first under the lock.
void JQobjMDXFile::SaveTagTable()
{
    if (!(HeaderChanged || pagesWritten_) || Corrupted || Opening || !DiskFile || !DiskFile->ReadWrite())
        return;
    // Shared, others may have grown or rebuilt the file since: the table
    // written holds their places and end.
    const bool shared = DiskFile->SharedMode();
    if (shared)
        LockIndexFile();
    TScopeExit unlock([&] {
        if (shared)
            UnlockIndexFile();
    });
    if (shared) {
        FollowTagTable();
        FindEndOfFile();
    }
    WriteTagTable();
}

void JQobjMDXFile::FlushPages()
{
    JQobjIndexFile::FlushPages();
    // The next free block recorded in the header goes out after the blocks
    // below it, at every flush and not only at the close: a program stopped
    // after a flush leaves a header that other programs may allocate by.
    // Writing the table may fill the page cache, whose trimming flushes
    // again: that inner flush leaves the table to this one.
    if (!(HeaderChanged || pagesWritten_) || savingTable_)
        return;
    savingTable_ = true;
    TScopeExit saved([&] { savingTable_ = false; });
    SaveTagTable();
    // The table was written through the page cache, so a second flush is needed to send it out
    // after the blocks it counts.
    JQobjIndexFile::FlushPages();
}

bool JQobjMDXFile::UpdateAllTags(Integer recordNumber, bool appending)
{
    const bool changed = JQobjIndexFile::UpdateAllTags(recordNumber, appending);
    // A shared writer's blocks are written by now, and its table's header
    // counts the record next: the next free block recorded for others
    // goes out before it, not at a flush or the close, which may never
    // come.
    if (DiskFile->SharedMode() && HeaderChanged)
        SaveTagTable();
    return changed;
}

// Checks the fixed part of the header first, since the sizes in it decide how much more to read,
// then loads each tag. Any damage marks the file corrupted and stops the loading, and the
// constructor then leaves Valid false.
void JQobjMDXFile::OpenHeader()
{
    Byte first[512];
    if (!ReadPage(0, first, 512)) {
        MarkCorrupted(0);
        return;
    }
    BlockMultiplier = static_cast<Word>(GetLE(first + 20, 2));
    BlockSize = static_cast<Word>(GetLE(first + 22, 2));
    MaxTags = first[25];
    const auto entryLength = GetLE(first + 26, 2);
    const auto tagsInUse = static_cast<int>(GetLE(first + 28, 2));
    if (BlockSize < 1024 || BlockSize % 512 != 0 || BlockSize > 32768 || BlockMultiplier != BlockSize / 512 ||
        entryLength != 32 || MaxTags > MaxTagEntries || tagsInUse > MaxTags) {
        MarkCorrupted(0);
        return;
    }
    // Not block multiplier x BlockSize: that grows with the square of the
    // block size (2 MiB for 32 KiB blocks) and would take in tag headers
    // and nodes placed after the tag table. The header is the tag table's
    // 2,048 bytes, and at least two nodes, as in the files made here.
    HeaderSize = static_cast<Word>(std::max<Integer>(2048, BlockSize * 2));
    // Entry 0 takes a place too, so a 2,048-byte header has room for (2048 - 512) / 32 - 1 = 47
    // tags.
    if (512 + 32 * (tagsInUse + 1) > HeaderSize || FileEnd < HeaderSize) {
        MarkCorrupted(0);
        return;
    }
    std::vector<Byte> header(HeaderSize);
    if (!ReadPage(0, header.data(), HeaderSize)) {
        MarkCorrupted(0);
        return;
    }
    // New blocks start at the real end of the file, not at the next free block recorded in the
    // header, which may be out of date.
    NextFreePage = FileEnd / 512;
    allocatedEnd_ = NextFreePage;
    try {
        for (int n = 1; n <= tagsInUse; ++n) {
            const Byte* entry = header.data() + 512 + 32 * n;
            const auto block = static_cast<Integer>(GetLE(entry, 4));
            const String name(reinterpret_cast<const char*>(entry + 4), strnlen(reinterpret_cast<const char*>(entry + 4), 11));
            auto tag = std::make_unique<JQobjMDXTag>(this, block, Trim(name));
            if (Trim(name).empty() || !ValidNode(block)) { // the entry itself is damaged
                MarkCorrupted(entry - header.data());
                return;
            }
            if (!tag->ReadHeader()) {
                MarkCorrupted(tag->PageOffset(block));
                return;
            }
            Tags.push_back(std::move(tag));
        }
    } catch (const EPelmiraError&) {
        Corrupted = true; // a tag's expression could not be evaluated: the file is not used
    }
}

void JQobjMDXFile::NewHeader()
{
    // A new file has 1,024-byte nodes of two blocks and a 2,048-byte header, so the first free
    // block is 2048 / 512 = 4.
    BlockMultiplier = 2;
    BlockSize = 1024;
    HeaderSize = 2048;
    MaxTags = MaxTagEntries;
    std::vector<Byte> h(HeaderSize, 0);
    h[0] = 2;
    PutToday(h.data() + 1);
    const String bare = BareFileName(Owner ? Owner->FileName() : IndexFileName).substr(0, 8);
    std::memcpy(h.data() + 4, bare.data(), bare.size());
    PutLE(h.data() + 20, 2, BlockMultiplier);
    PutLE(h.data() + 22, 2, BlockSize);
    h[24] = 1;
    h[25] = MaxTags;
    PutLE(h.data() + 26, 2, 32);
    PutLE(h.data() + 32, 4, static_cast<Cardinal>(HeaderSize / 512));
    PutToday(h.data() + 44);
    WritePage(0, h.data(), HeaderSize);
    NextFreePage = HeaderSize / 512;
    allocatedEnd_ = NextFreePage;
    fresh_.clear();
    HeaderChanged = false;
}

// Returns the file's present size in blocks. FileEnd only grows here: FollowTagTable recognises a
// rebuild by a file shorter than FileEnd, and lowering it would hide that.
Integer JQobjMDXFile::FindEndOfFile()
{
    FileEnd = std::max(FileEnd, DiskFile->FileSize());
    return DiskFile->FileSize() / 512;
}

// Hands out the spare block if there is one, otherwise the next blocks past the end. With a
// multiplier of 2 and NextFreePage at 4 it returns 4 and moves on to 6. The block counts as fresh
// until written, and the header as changed because the next free block has moved.
Integer JQobjMDXFile::AllocatePage()
{
    if (spare_ >= 0) {
        const Integer block = std::exchange(spare_, -1);
        fresh_.insert(block);
        HeaderChanged = true;
        return block;
    }
    // Blocks allocated but still in the page cache are not in the file size.
    if (NextFreePage < 0)
        NextFreePage = std::max(FindEndOfFile(), allocatedEnd_);
    const Integer block = NextFreePage;
    NextFreePage += BlockMultiplier;
    allocatedEnd_ = std::max(allocatedEnd_, NextFreePage);
    fresh_.insert(block);
    HeaderChanged = true;
    ClaimPage(block * 512, BlockMultiplier * 512);
    return block;
}

// Compares each tag's header block with the one in the tag table and reloads the tags that moved.
// Tags are matched by name; an entry with no tag of that name in memory is passed over.
void JQobjMDXFile::FollowTagTable()
{
    std::vector<Byte> header(HeaderSize);
    if (!ReadPage(0, header.data(), HeaderSize))
        RaiseCorrupted(0);
    const auto inUse = static_cast<Integer>(GetLE(header.data() + 28, 2));
    // Rebuilt there: the blocks past the file's end, this file's last
    // allocations among them, are nobody's now (only a rebuild, under the
    // whole-file lock, leaves the file shorter than it was seen).
    bool ended = false;
    const auto endAfresh = [&] {
        ended = true;
        FileEnd = DiskFile->FileSize();
        allocatedEnd_ = FileEnd / 512;
        fresh_.clear();
    };
    if (DiskFile->FileSize() < FileEnd)
        endAfresh();
    for (Integer n = 1; n <= inUse && 512 + 32 * (n + 1) <= HeaderSize; ++n) {
        const Byte* entry = header.data() + 512 + 32 * n;
        const auto block = static_cast<Integer>(GetLE(entry, 4));
        const String name(reinterpret_cast<const char*>(entry + 4), strnlen(reinterpret_cast<const char*>(entry + 4), 11));
        auto* tag = static_cast<JQobjMDXTag*>(TagByName(Trim(name)));
        if (!tag || tag->HeaderPage == block)
            continue;
        // A rebuilt file may have grown past its former length again, so a moved header is the
        // second sign of a rebuild. The end is reset before ReadHeader, whose block checks depend
        // on it, and once only per call.
        if (!ended)
            endAfresh();
        // A path read before the rebuild leads into others' blocks: dropped unwritten.
        tag->Root.reset();
        tag->ForgetNodes();
        tag->HeaderPage = block;
        if (!tag->ReadHeader())
            RaiseCorrupted(tag->PageOffset(block));
    }
}

// Starts from the header as it stands, so fields not set here, such as the creation date, are
// kept, and rebuilds the whole table from Tags. The tags must be in name order by then, which
// AddTag sees to.
void JQobjMDXFile::WriteTagTable()
{
    std::vector<Byte> h(HeaderSize);
    if (!ReadPage(0, h.data(), HeaderSize))
        RaiseCorrupted(0);
    PutToday(h.data() + 1);
    PutLE(h.data() + 28, 2, static_cast<Cardinal>(Tags.size()));
    PutLE(h.data() + 32, 4, static_cast<Cardinal>(BlockLimit()));
    std::memset(h.data() + 512, 0, static_cast<std::size_t>(HeaderSize - 512));
    if (!Tags.empty())
        h[512 + 17] = 1;
    for (std::size_t n = 1; n <= Tags.size(); ++n) {
        const auto* tag = static_cast<const JQobjMDXTag*>(Tags[n - 1].get());
        Byte* entry = h.data() + 512 + 32 * n;
        PutLE(entry, 4, static_cast<Cardinal>(tag->HeaderPage));
        const String name = tag->TagName.substr(0, 10);
        std::memcpy(entry + 4, name.data(), name.size());
        // Entries are chained by number: with three tags, entry 0 points to 1, then 1 to 2, 2 to
        // 3, and 3 holds 0 as the end.
        entry[17] = static_cast<Byte>(n == Tags.size() ? 0 : n + 1);
        entry[19] = 2;
        entry[20] = static_cast<Byte>(tag->KeyType);
    }
    WritePage(0, h.data(), HeaderSize);
    HeaderChanged = false;
    pagesWritten_ = false;
}

// Adds a tag, replacing one of the same name, and returns 0 when it cannot. Names are cut to ten
// characters before they are compared, so CUSTOMERNAME and CUSTOMERNA are the same tag.
Integer JQobjMDXFile::AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                             const String& forExpression)
{
    const String tagName = UpperCase(Trim(name)).substr(0, 10);
    if (tagName.empty())
        return 0;
    for (auto it = Tags.begin(); it != Tags.end(); ++it) {
        if (CompareCollatedNoCase((*it)->TagName, tagName) == 0) {
            (*it)->Release();
            // The blocks of the replaced tag are not handed out again; the space comes back only
            // with a Reindex.
            Tags.erase(it);
            break;
        }
    }
    // Entry 0 and one entry per tag must fit the header before the first block.
    if (512 + 32 * (static_cast<Integer>(Tags.size()) + 2) > HeaderSize) {
        WriteTagTable();
        return 0;
    }
    auto tag = std::make_unique<JQobjMDXTag>(this, AllocatePage(), tagName);
    JQobjMDXTag* added = tag.get();
    // The place is found before the tag is built, which keeps Tags in the name order the tag table
    // is written in.
    auto at = std::find_if(Tags.begin(), Tags.end(),
                           [&](const auto& t) { return CompareText(t->TagName, tagName) > 0; });
    at = Tags.insert(at, std::move(tag));
    // Looks the tag up by its address instead of keeping the iterator, which any change to Tags
    // could invalidate.
    auto drop = [&] { Tags.erase(std::find_if(Tags.begin(), Tags.end(), [&](const auto& t) { return t.get() == added; })); };
    Integer result = 0;
    {
        // If an expression raises, the half-made tag is taken out before the exception goes on; a
        // plain 0 result is handled after the block.
        TScopeExit dropOnError(drop);
        result = added->SetExpressions(tagName, keyExpression, unique, ascending, forExpression);
        dropOnError.Dismiss();
    }
    if (result == 0)
        drop();
    // Written after a failure too, since a tag of the same name may have been removed above.
    WriteTagTable();
    return result;
}

// Makes a tag that is not entered in Tags and has header block 0, for which no block is allocated.
// The caller owns it; it is null when the name is empty or the key cannot be laid out.
std::unique_ptr<JQobjIndexTag> JQobjMDXFile::DetachedTag(const String& name, const String& keyExpression,
                                                         bool unique, bool ascending, const String& forExpression)
{
    const String tagName = UpperCase(Trim(name)).substr(0, 10);
    if (tagName.empty())
        return nullptr;
    auto tag = std::make_unique<JQobjMDXTag>(this, 0, tagName);
    if (!tag->LayOutKey(tagName, keyExpression, unique, ascending, forExpression))
        return nullptr;
    return tag;
}

bool JQobjMDXFile::DeleteTag(const String& name)
{
    for (auto it = Tags.begin(); it != Tags.end(); ++it) {
        if (CompareCollatedNoCase((*it)->TagName, Trim(name)) != 0)
            continue;
        (*it)->Release();
        Tags.erase(it);
        WriteTagTable();
        // With no tag left, nothing in the file but its header is needed, and rebuilding cuts it
        // down to that.
        if (Tags.empty())
            Reindex();
        return true;
    }
    return false;
}

// Tries first to build a new file beside this one and take it over, reading the header anew
// afterwards. Where that is not done, it rebuilds in place under the whole-file lock: empty trees
// are written at the front, the rest is cut off, then each tree is filled.
void JQobjMDXFile::Reindex()
{
    if (jq6_idxfmt::RebuildBeside(
            this,
            [this](const String& path) {
                return std::make_unique<JQobjMDXFile>(Owner, path, true, true, false, true);
            },
            [] {},
            [this] {
                fresh_.clear();
                HeaderChanged = false;
                FileEnd = DiskFile->FileSize();
                OpenHeader();
            }))
        return;
    WithWholeFileLocked([&] {
        // The trees are rebuilt from nothing: what was in memory is dropped unwritten.
        for (auto& tag : Tags) {
            tag->Root.reset();
            tag->ForgetNodes();
        }
        // The header is copied before the cached pages are dropped, and written back below as the
        // base that WriteTagTable updates.
        std::vector<Byte> header(HeaderSize);
        if (!ReadPage(0, header.data(), HeaderSize))
            RaiseCorrupted(0);
        DropPages();
        Corrupted = false;
        fresh_.clear();
        // Every tag's header and the tag table, with empty trees, replace
        // the front of the former file in one write: a program stopped
        // before it leaves the former file whole, one stopped while the
        // trees are built leaves the tags' definitions for the rebuild that
        // follows.
        WithPagesGathered([&] {
            FileEnd = HeaderSize;
            WritePage(0, header.data(), HeaderSize);
            // Both ends go back to the header's, because BlockLimit takes the larger of them and
            // would otherwise still accept blocks of the former file. With a 2,048-byte header the
            // first tag's header lands on block 4.
            NextFreePage = HeaderSize / 512;
            allocatedEnd_ = NextFreePage;
            for (auto& t : Tags) {
                auto* tag = static_cast<JQobjMDXTag*>(t.get());
                tag->HeaderPage = AllocatePage();
                tag->FirstBlock = tag->LastBlock = 0;
                tag->WriteEmptyRoot();
                tag->WriteHeader();
            }
            WriteTagTable();
        });
        FileEnd = allocatedEnd_ * 512;
        // The cut comes only after the new front has been written; until then the former trees are
        // still in the file.
        DiskFile->Truncate(FileEnd);
        // The tags' keys from one reading of the table for every few tags.
        std::unique_ptr<jq6_idxfmt::TjqGatheredKeys> gathered;
        TScopeExit placed([this] { GatheredKeys = nullptr; });
        // Each tree begins on its tag's empty root, which no one needs once
        // the tree is there; the tag's chain of blocks begins anew with it.
        TScopeExit noSpare([this] { spare_ = -1; });
        for (std::size_t n = 0; n < Tags.size(); ++n) {
            if (n % jq6_idxfmt::MaxGatheredTags == 0) {
                // The pointer is cleared before the old key set is replaced, so it never refers to
                // a destroyed one.
                GatheredKeys = nullptr;
                gathered = jq6_idxfmt::GatherKeysOf(this, n);
                GatheredKeys = gathered.get();
            }
            auto* tag = static_cast<JQobjMDXTag*>(Tags[n].get());
            // A tag with nothing to index keeps the empty root written above.
            if (!Owner || Owner->RecordCount == 0 || !tag->KeyHandler)
                continue;
            // The first block the builder asks for is then the empty root's own. AllocatePage
            // marks it fresh again, so WriteNode links it as the first node of a new chain.
            spare_ = tag->RootPage;
            tag->FirstBlock = tag->LastBlock = 0;
            tag->Rebuild();
        }
        // Building the trees has allocated more blocks, so the next free block is recorded once
        // more.
        WriteTagTable();
    });
}

// Renames the file, then puts the new bare name in the header: ORDERS2024.mdx gets ORDERS20. All
// eight bytes are cleared first, or the tail of a longer former name would remain.
bool JQobjMDXFile::RenameIndex(const String& newName)
{
    if (!JQobjIndexFile::RenameIndex(newName))
        return false;
    Byte first[512];
    if (!ReadPage(0, first, 512))
        return false;
    std::memset(first + 4, 0, 8);
    const String bare = UpperCase(BareFileName(IndexFileName)).substr(0, 8);
    std::memcpy(first + 4, bare.data(), bare.size());
    WritePage(0, first, 512);
    return true;
}
