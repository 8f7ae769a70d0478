#include "dbase/jq6_cdx.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include "classlib/core/Scoped.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_sort.h"
#include "dbase/jq6_sql.h"

namespace {

constexpr Integer kPage = JQobjCDXTag::PageSize;
constexpr Integer kArea = JQobjCDXTag::KeyArea;

UInt64 Mask(Integer bits)
{
    return bits >= 64 ? ~UInt64(0) : (UInt64(1) << bits) - 1;
}

Integer BitLength(Integer n)
{
    Integer bits = 0;
    while (n > 0) {
        ++bits;
        n >>= 1;
    }
    return bits;
}

// The "GENERAL" collation: primary weight and secondary code of each byte.
const Byte kPrimary[256] = {
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, //
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, //
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, //
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, //
    0x27, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72, //
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x28, 0x29, 0x2A, 0x2B, 0x2C, //
    0x2D, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72, //
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2E, 0x2F, 0x30, 0x31, 0x10, //
    0x10, 0x10, 0x18, 0x32, 0x13, 0x33, 0x34, 0x35, 0x36, 0x37, 0x76, 0x18, 0x00, 0x10, 0x10, 0x10, //
    0x10, 0x18, 0x18, 0x13, 0x13, 0x38, 0x1E, 0x1E, 0x39, 0x3A, 0x76, 0x18, 0x00, 0x10, 0x10, 0x7D, //
    0x20, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x13, 0x45, 0x1E, 0x46, 0x47, //
    0x48, 0x49, 0x58, 0x59, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x57, 0x4F, 0x13, 0x50, 0x51, 0x52, 0x53, //
    0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x06, 0x62, 0x66, 0x66, 0x66, 0x66, 0x6A, 0x6A, 0x6A, 0x6A, //
    0x65, 0x70, 0x72, 0x72, 0x72, 0x72, 0x72, 0x54, 0x81, 0x78, 0x78, 0x78, 0x78, 0x7D, 0x12, 0x0C, //
    0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x06, 0x62, 0x66, 0x66, 0x66, 0x66, 0x6A, 0x6A, 0x6A, 0x6A, //
    0x65, 0x70, 0x72, 0x72, 0x72, 0x72, 0x72, 0x55, 0x81, 0x78, 0x78, 0x78, 0x78, 0x7D, 0x12, 0x7D, //
};

const Byte kSecondaryHigh[64] = {
    0x22, 0x21, 0x23, 0x25, 0x24, 0x26, 0x80, 0x27, 0x22, 0x21, 0x23, 0x24, 0x22, 0x21, 0x23, 0x24, //
    0x00, 0x25, 0x22, 0x21, 0x23, 0x25, 0x24, 0x00, 0x00, 0x22, 0x21, 0x23, 0x24, 0x21, 0x80, 0x80, //
    0x22, 0x21, 0x23, 0x25, 0x24, 0x26, 0x80, 0x27, 0x22, 0x21, 0x23, 0x24, 0x22, 0x21, 0x23, 0x24, //
    0x00, 0x25, 0x22, 0x21, 0x23, 0x25, 0x24, 0x00, 0x00, 0x22, 0x21, 0x23, 0x24, 0x21, 0x80, 0x24, //
};

// Expansion records: byte 1 flags an expansion into two primary weights
// (bytes 2 and 4) and two secondary codes (bytes 3 and 5).
const Byte kExpansion[24] = {
    0x00, 0x02, 0x72, 0x20, 0x66, 0x20, 0x00, 0x02, 0x60, 0x20, 0x66, 0x20,
    0x00, 0x02, 0x76, 0x20, 0x76, 0x20, 0x00, 0x02, 0x77, 0x00, 0x69, 0x00,
};

Byte Secondary(Byte c)
{
    if (c >= 0xC0)
        return kSecondaryHigh[c - 0xC0];
    switch (c) {
    case 0x41: case 0x43: case 0x45: case 0x49: case 0x4E: case 0x4F: case 0x53: case 0x55: case 0x59:
    case 0x61: case 0x63: case 0x65: case 0x69: case 0x6E: case 0x6F: case 0x73: case 0x75: case 0x79:
        return 0x20;
    case 0x8A: case 0x9A: return 0x28;
    case 0x8C: case 0x9C: return 0x80;
    case 0x9F: return 0x24;
    case 0xA0: return 0x21;
    default: return 0;
    }
}

} // namespace

namespace {

// Steps through a leaf page's entries from the first, each key decoded
// whole (up to its trailing padding) beside the key before it, from which
// the next one takes its shared bytes. A step checks an entry's counts
// against the page as reading the leaf does.
struct LeafWalk {
    void Start(const Byte* page, Integer count, Integer keyLength, Byte pad)
    {
        Page = page;
        Count = count;
        KeyLength = keyLength;
        Pad = pad;
        Bytes = page[23];
        RecordBits = page[20];
        DupBits = page[21];
        TrailBits = page[22];
        RecordMask = static_cast<Cardinal>(GetLE(page + 14, 4));
        Restart();
    }
    void Restart()
    {
        Index = -1;
        KeyStart = PriorKeyStart = kPage;
        Lengths[0] = Lengths[1] = 0;
    }
    // Decodes entry Index + 1; false when its counts contradict the page.
    bool Step()
    {
        const Byte* entry = Page + 24 + (Index + 1) * Bytes;
        const auto record = static_cast<Cardinal>(GetLE(entry, std::min<Integer>(4, Bytes))) & RecordMask;
        const auto word = static_cast<Cardinal>(GetLE(entry + Bytes - 2, 2));
        const Integer trail = TrailBits == 0 ? 0 : static_cast<Integer>(word >> (16 - TrailBits));
        Dup = DupBits == 0 ? 0 : static_cast<Integer>((word >> (16 - TrailBits - DupBits)) & Mask(DupBits));
        if (Dup + trail > KeyLength || (Index < 0 && Dup > 0))
            return false;
        const Integer stored = KeyLength - Dup - trail;
        if (KeyStart - stored < 24 + Count * Bytes)
            return false;
        PriorKeyStart = KeyStart;
        KeyStart -= stored;
        const int before = Current;
        Current ^= 1;
        Byte* key = Keys[Current];
        // Bytes shared past the end of the key before are its padding.
        const Integer kept = std::min(Dup, Lengths[before]);
        CopyKeyBytes(key, Keys[before], kept);
        for (Integer i = kept; i < Dup; ++i)
            key[i] = Pad;
        CopyKeyBytes(key + Dup, Page + KeyStart, stored);
        Lengths[Current] = Dup + stored;
        Records[Current] = record;
        ++Index;
        return true;
    }
    const Byte* Key() const { return Keys[Current]; }
    Integer Length() const { return Lengths[Current]; }
    Integer Record() const { return static_cast<Integer>(Records[Current]); }
    const Byte* PriorKey() const { return Keys[Current ^ 1]; }
    Integer PriorLength() const { return Lengths[Current ^ 1]; }
    Integer PriorRecord() const { return static_cast<Integer>(Records[Current ^ 1]); }

    const Byte* Page = nullptr;
    Integer Count = 0;
    Integer KeyLength = 0;
    Byte Pad = ' ';
    Integer Bytes = 0, RecordBits = 0, DupBits = 0, TrailBits = 0;
    Cardinal RecordMask = 0;
    // The entry decoded last, where its stored bytes begin (and the one
    // before it's) and its shared count.
    int Index = -1;
    Integer KeyStart = kPage;
    Integer PriorKeyStart = kPage;
    Integer Dup = 0;
    Byte Keys[2][JQobjCDXTag::MaxKeyLength];
    Integer Lengths[2] = {};
    Cardinal Records[2] = {};
    int Current = 0;
};

void PutLeafHeader(Byte* page, const JQobjCDXTag::LeafLayout& layout, Integer freeBytes)
{
    const Integer d = layout.CountBits;
    const Integer r = layout.RecordBits;
    PutLE(page + 12, 2, static_cast<UInt64>(freeBytes));
    PutLE(page + 14, 4, Mask(std::min<Integer>(r, 32)));
    page[18] = static_cast<Byte>(Mask(d));
    page[19] = static_cast<Byte>(Mask(d));
    page[20] = static_cast<Byte>(r);
    page[21] = static_cast<Byte>(d);
    page[22] = static_cast<Byte>(d);
    page[23] = static_cast<Byte>(layout.Bytes);
}

} // namespace

// --- JQobjCDXTag -------------------------------------------------------------------------

JQobjCDXTag::JQobjCDXTag(JQobjCDXFile* file, Integer headerPage, const String& name)
    : JQobjIndexTag(file), checkMark_(file->NewReaderMark())
{
    HeaderPage = headerPage;
    TagName = UpperCase(name);
    IndexKind = "CDX";
    StrDefaultWidth = 10;
}

JQobjCDXFile* JQobjCDXTag::CDXFile() const
{
    return static_cast<JQobjCDXFile*>(IndexFile);
}

String JQobjCDXTag::GeneralCollationKey(const String& text)
{
    String primary;
    String secondary;
    for (char ch : text) {
        const Byte c = static_cast<Byte>(ch);
        const Byte w = kPrimary[c];
        const Byte s = Secondary(c);
        const bool expands = (w == 0 || w == 6 || w == 12 || w == 18) && kExpansion[w + 1] != 0;
        if (expands) {
            primary += static_cast<char>(kExpansion[w + 2]);
            primary += static_cast<char>(kExpansion[w + 4]);
        } else {
            primary += static_cast<char>(w);
        }
        if (s == 0x80) {
            if (w <= 18 && kExpansion[w + 3] != 0)
                secondary += static_cast<char>(kExpansion[w + 3] | 0xF0);
            if (w <= 18 && kExpansion[w + 5] != 0)
                secondary += static_cast<char>(kExpansion[w + 5] | 0xF0);
        } else if (s != 0) {
            secondary += static_cast<char>(s | 0xF0);
        }
    }
    while (!secondary.empty() && static_cast<Byte>(secondary.back()) == 0xF0)
        secondary.pop_back();
    return primary + secondary;
}

void JQobjCDXTag::ToIndexForm(JQobjIndexKeyData* key, bool trim)
{
    if (KeyType == 'C') {
        if (key->Kind == kvBinary) { // already in stored form
            key->Size = std::min(key->Size, KeyLength);
            return;
        }
        if (key->Kind != kvCharacter)
            key->SetString(key->AsString());
        key->Size = std::min(key->Size, KeyLength);
        if (trim)
            key->TrimBlanks();
        if (Collation == 2 && !IsDirectory()) {
            const String k = GeneralCollationKey(key->AsString());
            key->SetBinary(k.data(), std::min<Integer>(static_cast<Integer>(k.size()), KeyLength));
        }
        return;
    }
    if (key->Kind != kvBinary) {
        double x = 0;
        if (KeyType == 'D' && key->Kind != kvNumeric)
            x = key->IsEmpty() ? 0 : key->AsDate();
        else
            x = key->IsEmpty() ? 0 : key->AsFloat();
        UInt64 bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits = (bits >> 63) ? ~bits : (bits | (UInt64(1) << 63));
        Byte encoded[8];
        for (int i = 0; i < 8; ++i)
            encoded[i] = static_cast<Byte>(bits >> (8 * (7 - i)));
        key->SetBinary(encoded, 8);
    }
    // Only zero bytes are cut: they come back as zeros, so the value stays
    // the same (0xFF bytes of a negative value would not).
    if (trim)
        while (key->Size > 1 && key->Data[key->Size - 1] == 0)
            --key->Size;
}

JQobjCDXTag::LeafLayout JQobjCDXTag::LayoutFor(Integer n, bool builder) const
{
    const Integer countBits = BitLength(KeyLength);
    LeafLayout layout{builder ? 3 : 2, 0, countBits};
    layout.RecordBits = 8 * layout.Bytes - 2 * countBits;
    while (layout.RecordBits < 1 || (layout.RecordBits < 32 && static_cast<UInt64>(n) > Mask(layout.RecordBits))) {
        ++layout.Bytes;
        layout.RecordBits += 8;
    }
    return layout;
}

Integer JQobjCDXTag::FullKey(const JQobjIndexKeyData* key, Byte* full) const
{
    return FullKey(key->Data, key->IsEmpty() ? 0 : key->Size, full);
}

Integer JQobjCDXTag::FullKey(const Byte* data, Integer size, Byte* full) const
{
    std::memset(full, PadByte(), static_cast<std::size_t>(KeyLength));
    const Integer n = std::min(size, KeyLength);
    if (n > 0)
        std::memcpy(full, data, static_cast<std::size_t>(n));
    if (KeyType == 'C' && Collation == 2 && !IsDirectory())
        for (Integer i = n - 1; i >= 0 && full[i] >= 0xF0; --i)
            full[i] &= 0x0F;
    Integer trail = 0;
    while (trail < KeyLength && full[KeyLength - 1 - trail] == PadByte())
        ++trail;
    return trail;
}

JQobjCDXTag::StoredKey JQobjCDXTag::Stored(const JQobjIndexKeyData* key, Byte* scratch) const
{
    return Stored(key->Data, key->IsEmpty() ? 0 : key->Size, scratch);
}

JQobjCDXTag::StoredKey JQobjCDXTag::Stored(const Byte* data, Integer size, Byte* scratch) const
{
    if (KeyType == 'C' && Collation == 2 && !IsDirectory())
        return {scratch, KeyLength - FullKey(data, size, scratch)}; // the collation changes bytes
    Integer n = std::min(size, KeyLength);
    const Byte pad = PadByte();
    while (n > 0 && data[n - 1] == pad)
        --n;
    return {data, n};
}

Integer JQobjCDXTag::SharedPrefix(const StoredKey& before, const StoredKey& key) const
{
    const Integer n = std::min(before.Length, key.Length);
    Integer i = FirstDifference(before.Bytes, key.Bytes, n);
    if (i < n || key.Length <= before.Length)
        return i;
    // The key before is padding from here on.
    const Byte pad = PadByte();
    while (i < key.Length && key.Bytes[i] == pad)
        ++i;
    return i;
}

Integer JQobjCDXTag::LeafBytes(const std::vector<const JQobjIndexKeyData*>& entries, const LeafLayout& layout,
                               std::vector<Integer>* each) const
{
    Byte scratch[2][MaxKeyLength];
    StoredKey previous{nullptr, 0};
    Integer total = 0;
    if (each)
        each->resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredKey key = Stored(entries[i], scratch[i & 1]);
        const Integer dup = i > 0 ? SharedPrefix(previous, key) : 0;
        const Integer bytes = layout.Bytes + key.Length - dup;
        if (each)
            (*each)[i] = bytes;
        total += bytes;
        previous = key;
    }
    return total;
}

bool JQobjCDXTag::EncodeLeaf(const std::vector<const JQobjIndexKeyData*>& entries, const LeafLayout& layout,
                             Byte* page) const
{
    const Integer d = layout.CountBits;
    const Integer r = layout.RecordBits;
    Byte scratch[2][MaxKeyLength];
    StoredKey previous{nullptr, 0};
    Integer keyEnd = kPage;
    Integer entryAt = 24;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredKey key = Stored(entries[i], scratch[i & 1]);
        const Integer dup = i > 0 ? SharedPrefix(previous, key) : 0;
        const Integer trail = KeyLength - key.Length;
        const Integer stored = key.Length - dup;
        keyEnd -= stored;
        if (keyEnd < entryAt + layout.Bytes)
            return false;
        CopyKeyBytes(page + keyEnd, key.Bytes + dup, stored);
        const UInt64 record = static_cast<Cardinal>(entries[i]->EntryLink) & Mask(r);
        PutLE(page + entryAt, layout.Bytes,
              record | (static_cast<UInt64>(dup) << r) | (static_cast<UInt64>(trail) << (r + d)));
        entryAt += layout.Bytes;
        previous = key;
    }
    PutLeafHeader(page, layout, keyEnd - entryAt);
    return true;
}

void JQobjCDXTag::EncodeInterior(const std::vector<const JQobjIndexKeyData*>& entries, Byte* page) const
{
    std::memset(page + 12, PadByte(), kPage - 12);
    Byte full[MaxKeyLength];
    Byte* at = page + 12;
    for (const JQobjIndexKeyData* entry : entries) {
        FullKey(entry, full);
        std::memcpy(at, full, static_cast<std::size_t>(KeyLength));
        PutBE32(at + KeyLength, static_cast<Cardinal>(entry->EntryRecord));
        PutBE32(at + KeyLength + 4, static_cast<Cardinal>(entry->EntryLink));
        at += KeyLength + 8;
    }
}

void JQobjCDXTag::DecodeKey(const Byte* full, Integer length, bool interior, JQobjIndexKeyData* out) const
{
    if (KeyType == 'C') {
        while (length > 0 && full[length - 1] == ' ')
            --length;
        if (Collation == 2 && !IsDirectory()) {
            Byte key[MaxKeyLength];
            std::memcpy(key, full, static_cast<std::size_t>(length));
            for (Integer i = length - 1; i >= 1 && key[i] <= 15; --i)
                key[i] |= 0xF0;
            out->SetRaw(key, length, kvCharacter);
            return;
        }
        out->SetRaw(full, length, kvCharacter);
        return;
    }
    if (interior)
        for (Integer scanned = 0; length > 0 && scanned < 8 && full[length - 1] == 0; ++scanned)
            --length;
    out->SetRaw(full, length, kvBinary);
}


// A leaf's page as it is on disk, with a walk over it that searches and
// the entry a reader asked for last.
struct JQobjCDXTag::PackedPage : JQobjPackedLeaf {
    PackedPage() {} // its bytes come from the page read: nothing to clear first
    Byte Page[kPage];
    LeafWalk Walk;
    // Where the key area's bytes begin.
    Integer Low = kPage;
    JQobjIndexKeyData Entry;
    int EntryIndex = -1;
};

JQobjCDXTag::PackedPage& JQobjCDXTag::PackedOf(JQobjIndexKey* leaf)
{
    if (!leaf->PackedLeaf)
        leaf->PackedLeaf = leaf->Tag->SparePackedLeaf();
    if (!leaf->PackedLeaf)
        leaf->PackedLeaf = std::make_unique<PackedPage>();
    return static_cast<PackedPage&>(*leaf->PackedLeaf);
}

bool JQobjCDXTag::ReadNodePage(Integer page, Byte* buffer, JQobjIndexKey* node)
{
    Integer limit = CDXFile()->PageLimitReaching(page + kPage);
    if (page < kPage || page % kPage != 0 || page > limit - kPage)
        return false;
    if (!IndexFile->ReadPage(page, buffer, kPage))
        return false;
    const Cardinal attributes = GetLE(buffer, 2);
    const auto sibling = [&](Integer v) { return v == -1 || (v >= kPage && v % kPage == 0 && v <= limit - kPage); };
    // A link of 0 is read as none: the file's first page holds the
    // directory's header, never a node. Another writer leaves 0 there in
    // the interior root it makes when it splits a root leaf.
    const auto link = [](Cardinal v) { return v == 0 ? Integer(-1) : static_cast<Integer>(v); };
    const Integer left = link(GetLE(buffer + 4, 4));
    const Integer right = link(GetLE(buffer + 8, 4));
    limit = CDXFile()->PageLimitReaching(std::max(left, right) + kPage);
    if (attributes > 3 || !sibling(left) || !sibling(right))
        return false;
    node->NodePage = page;
    node->LeftPage = left;
    node->RightPage = right;
    node->Packed = false;
    RecycleEntries(node->Entries);
    node->NodeKind = (attributes & 2) == 0 ? 2 : 3;
    return true;
}

bool JQobjCDXTag::DecodeInterior(const Byte* buffer, JQobjIndexKey* node)
{
    const Integer count = static_cast<Integer>(GetLE(buffer + 2, 2));
    // An interior node always has a child: one without keys is damage
    // (reading would skip what lies below it, inserting would find no leaf).
    if (count < 1 || count > MaxKeys)
        return false;
    node->Entries.reserve(static_cast<std::size_t>(count));
    const Byte* at = buffer + 12;
    for (Integer i = 0; i < count; ++i, at += KeyLength + 8) {
        auto entry = NewEntry();
        DecodeKey(at, KeyLength, true, entry.get());
        entry->EntryRecord = static_cast<Integer>(GetBE32(at + KeyLength));
        entry->EntryLink = static_cast<Integer>(GetBE32(at + KeyLength + 4));
        // A child off the page grid, past the end or this page itself
        // is damage here, where the link is, not at where it points.
        if (!ChildLinkValid(entry->EntryLink, node->NodePage))
            return false;
        node->Entries.push_back(std::move(entry));
    }
    return true;
}

bool JQobjCDXTag::LeafHeaderValid(const Byte* buffer) const
{
    const Integer count = static_cast<Integer>(GetLE(buffer + 2, 2));
    const Integer bytes = buffer[23];
    const Integer r = buffer[20];
    const Integer d = buffer[21];
    const Integer t = buffer[22];
    const Cardinal recordMask = GetLE(buffer + 14, 4);
    const Cardinal freeSpace = GetLE(buffer + 12, 2);
    if (bytes < 2 || bytes > 8 || r > 32 || d + t > 16 || r + d + t != 8 * bytes || 24 + count * bytes > kPage ||
        freeSpace > static_cast<Cardinal>(kArea))
        return false;
    // The masks say the same as the bit counts: a narrower record mask
    // would hand out other records than the ones stored.
    return count == 0 || (recordMask == Mask(r) && buffer[18] == Mask(d) && buffer[19] == Mask(t));
}

bool JQobjCDXTag::DecodeLeaf(const Byte* buffer, JQobjIndexKey* node)
{
    const Integer count = static_cast<Integer>(GetLE(buffer + 2, 2));
    node->Entries.reserve(static_cast<std::size_t>(count));
    LeafWalk walk;
    walk.Start(buffer, count, KeyLength, PadByte());
    for (Integer i = 0; i < count; ++i) {
        if (!walk.Step())
            return false;
        // The directory's leaves link to tag headers: a header that cannot
        // be in the file is damage of this leaf.
        if (IsDirectory() && !HeaderLinkValid(walk.Record()))
            return false;
        auto entry = NewEntry();
        DecodeKey(walk.Key(), walk.Length(), false, entry.get());
        entry->EntryRecord = walk.Record();
        entry->EntryLink = walk.Record();
        node->Entries.push_back(std::move(entry));
    }
    // The free space is what the entries and keys leave: a count lowered
    // or raised by damage shows here.
    return count == 0 || static_cast<Integer>(GetLE(buffer + 12, 2)) == walk.KeyStart - 24 - count * walk.Bytes;
}

bool JQobjCDXTag::ReadNode(Integer page, JQobjIndexKey* node)
{
    Byte buffer[kPage];
    if (!ReadNodePage(page, buffer, node))
        return false;
    if (!node->IsLeaf())
        return DecodeInterior(buffer, node);
    return LeafHeaderValid(buffer) && DecodeLeaf(buffer, node);
}

bool JQobjCDXTag::LoadNode(Integer page, JQobjIndexKey* node)
{
    if (!CDXFile()->PackedLeaves || IsDirectory() || (KeyType == 'C' && Collation == 2))
        return ReadNode(page, node);
    Byte buffer[kPage];
    if (!ReadNodePage(page, buffer, node))
        return false;
    if (!node->IsLeaf())
        return DecodeInterior(buffer, node);
    if (!LeafHeaderValid(buffer))
        return false;
    PackedPage& packed = PackedOf(node);
    std::memcpy(packed.Page, buffer, kPage);
    const Integer count = static_cast<Integer>(GetLE(buffer + 2, 2));
    LeafWalk& walk = packed.Walk;
    walk.Start(packed.Page, count, KeyLength, PadByte());
    packed.EntryIndex = -1;
    packed.Count = static_cast<int>(count);
    // A page this tag found sound (or wrote) since it came from the file
    // is not checked again.
    if (checkMark_ != 0 && IndexFile->PageCheckedBy(page) == checkMark_) {
        packed.Low = 24 + count * walk.Bytes + static_cast<Integer>(GetLE(buffer + 12, 2));
        node->Packed = true;
        return true;
    }
    // Packed only when laid out as this tag would write it: each key
    // stored after the most it shares with the one before and without its
    // padding, the masks those of the bit counts, and nothing but zeros
    // between the entries and the keys. An insertion then gives the bytes
    // that encoding the entries anew would.
    const Byte pad = PadByte();
    const Integer d = walk.DupBits;
    bool ours = walk.TrailBits == d && buffer[18] == Mask(d) && buffer[19] == Mask(d) &&
                walk.RecordMask == Mask(std::min<Integer>(walk.RecordBits, 32));
    for (Integer i = 0; i < count; ++i) {
        if (!walk.Step())
            return false;
        const Integer length = walk.Length();
        const Integer dup = walk.Dup;
        const Byte before = dup < walk.PriorLength() ? walk.PriorKey()[dup] : pad;
        ours = ours && (length == 0 || walk.Key()[length - 1] != pad) &&
               (i == 0 || dup == length || walk.Key()[dup] != before);
    }
    const Integer tableEnd = 24 + count * walk.Bytes;
    const auto freeSpace = static_cast<Integer>(GetLE(buffer + 12, 2));
    if (count > 0 && freeSpace != walk.KeyStart - tableEnd)
        return false;
    ours = ours && freeSpace == walk.KeyStart - tableEnd;
    for (Integer i = tableEnd; ours && i < walk.KeyStart; ++i)
        ours = buffer[i] == 0;
    if (!ours)
        return DecodeLeaf(buffer, node);
    packed.Low = walk.KeyStart;
    node->Packed = true;
    if (checkMark_ != 0)
        IndexFile->SetPageCheckedBy(page, checkMark_);
    return true;
}

int JQobjCDXTag::SearchPacked(JQobjIndexKey* leaf, Integer record, const TjqVariant* key, int shortResult)
{
    // As Search in a decoded leaf, entry by entry from the first: the keys
    // are known only from the ones before them.
    PackedPage& packed = PackedOf(leaf);
    LeafWalk& walk = packed.Walk;
    const Byte kind = KeyType == 'C' ? kvCharacter : kvBinary;
    const auto compare = [&] {
        int r = CompareToBytes(key, walk.Key(), walk.Length(), kind, shortResult, compareScratch_);
        if (r == 0 && record == PastEqualKeys)
            r = 1;
        if (r == 0 && record != AnyRecord && record != walk.Record())
            r = record > walk.Record() ? 1 : -1;
        return r;
    };
    // A key after the entry the walk stands on is after every one before
    // it too: the search goes on from there (keys added in order go on
    // from the last one).
    int position = 0;
    if (walk.Index >= 0 && walk.Index < packed.Count && compare() > 0)
        position = walk.Index + 1;
    else
        walk.Restart();
    int result = 1;
    while (result > 0 && position < packed.Count) {
        if (!walk.Step())
            IndexFile->RaiseCorrupted(PageOffset(leaf->NodePage));
        result = compare();
        if (result > 0)
            ++position;
    }
    leaf->Position = position;
    return result;
}

JQobjIndexKeyData* JQobjCDXTag::PackedEntry(JQobjIndexKey* leaf, int i)
{
    PackedPage& packed = PackedOf(leaf);
    if (packed.EntryIndex == i)
        return &packed.Entry;
    LeafWalk& walk = packed.Walk;
    const Byte* key = nullptr;
    Integer length = 0;
    Integer record = 0;
    if (i >= 0 && i == walk.Index - 1) {
        key = walk.PriorKey();
        length = walk.PriorLength();
        record = walk.PriorRecord();
    } else {
        // Forward from where the walk stands, or from the first entry (the
        // walk is left on the last one when the leaf was checked); a walk
        // backwards would go over the leaf again and again: it is decoded
        // whole.
        if (i < 0 || i >= packed.Count)
            return nullptr;
        if (i < walk.Index) {
            if (packed.EntryIndex == i + 1)
                return nullptr;
            walk.Restart();
        }
        while (walk.Index < i)
            if (!walk.Step())
                IndexFile->RaiseCorrupted(PageOffset(leaf->NodePage));
        key = walk.Key();
        length = walk.Length();
        record = walk.Record();
    }
    DecodeKey(key, length, false, &packed.Entry);
    packed.Entry.EntryRecord = record;
    packed.Entry.EntryLink = record;
    packed.EntryIndex = i;
    return &packed.Entry;
}

Integer JQobjCDXTag::LeafRecord(JQobjIndexKey* leaf, int i)
{
    if (!leaf->Packed || i < 0 || i >= leaf->Count())
        return JQobjIndexTag::LeafRecord(leaf, i);
    // The entry's record bits, where LeafWalk::Step finds them.
    const PackedPage& packed = PackedOf(leaf);
    const LeafWalk& walk = packed.Walk;
    const Byte* entry = packed.Page + 24 + i * walk.Bytes;
    return static_cast<Integer>(static_cast<Cardinal>(GetLE(entry, std::min<Integer>(4, walk.Bytes))) &
                                walk.RecordMask);
}

bool JQobjCDXTag::PeekSiblingLeaves(JQobjIndexKey* leaf, bool forward, Integer count,
                                    bool (*visit)(void*, Integer), void* context)
{
    if (IsDirectory())
        return false;
    // Only the entries' record bits are read. A damaged page ends the walk
    // ahead early (it only guides what is read ahead); a chain of links
    // that turns round ends once it has passed as many pages as the file holds.
    JQobjIndexKey node(this, 0, nullptr);
    Byte buffer[kPage];
    Integer page = forward ? leaf->RightPage : leaf->LeftPage;
    for (Integer pages = CDXFile()->PageLimitReaching(0) / kPage; page > 0 && pages > 0 && count > 0; --pages) {
        if (!ReadNodePage(page, buffer, &node) || !node.IsLeaf() || !LeafHeaderValid(buffer))
            break;
        const auto n = static_cast<Integer>(GetLE(buffer + 2, 2));
        const Integer bytes = buffer[23];
        const auto mask = static_cast<Cardinal>(GetLE(buffer + 14, 4));
        for (Integer k = 0; k < n && count > 0; ++k, --count) {
            const Byte* entry = buffer + 24 + (forward ? k : n - 1 - k) * bytes;
            const auto record =
                static_cast<Integer>(static_cast<Cardinal>(GetLE(entry, std::min<Integer>(4, bytes))) & mask);
            if (record <= 0 || !visit(context, record))
                return true;
        }
        page = forward ? node.RightPage : node.LeftPage;
    }
    return true;
}

bool JQobjCDXTag::PackedLayoutHolds(const PackedPage& packed, Integer record) const
{
    const LeafWalk& walk = packed.Walk;
    const auto holds = [&](const LeafLayout& layout) {
        return layout.Bytes == walk.Bytes && layout.RecordBits == walk.RecordBits && layout.CountBits == walk.DupBits;
    };
    Integer highest = std::max(RecordLimit(), record);
    const LeafLayout layout = LayoutFor(highest, false);
    // The page's own records fit in its layout: they count only where the
    // table's count alone asks for a narrower one.
    if (layout.Bytes >= walk.Bytes)
        return holds(layout);
    for (int i = 0; i < packed.Count; ++i)
        highest = std::max(highest, static_cast<Integer>(static_cast<Cardinal>(GetLE(
                                        packed.Page + 24 + i * walk.Bytes, std::min<Integer>(4, walk.Bytes))) &
                                    walk.RecordMask));
    return holds(LayoutFor(highest, false));
}

bool JQobjCDXTag::InsertPacked(JQobjIndexKey* leaf, int at, const JQobjIndexKeyData* key)
{
    PackedPage& packed = PackedOf(leaf);
    // A record number past what the page's entries hold takes a wider
    // layout: the leaf is encoded anew.
    if (!PackedLayoutHolds(packed, key->EntryLink))
        return false;
    Byte* page = packed.Page;
    LeafWalk& walk = packed.Walk;
    const Integer count = packed.Count;
    const Integer b = walk.Bytes;
    const Integer r = walk.RecordBits;
    const Integer d = walk.DupBits;
    Byte scratch[MaxKeyLength];
    const StoredKey fresh = Stored(key, scratch);
    // The search before left the walk on the entry the key goes before,
    // or (past the last) on the one it follows: no need to walk again.
    if (!(walk.Index == at && at < count) && walk.Index != at - 1) {
        walk.Restart();
        while (walk.Index < at - 1)
            if (!walk.Step())
                return false;
    }
    const bool onNext = walk.Index == at;
    // The keys of the entries before at end here; the new one's bytes
    // follow, then the next entry's, which now shares its prefix with the
    // new key, then the rest as they were.
    const Integer above = onNext ? walk.PriorKeyStart : walk.KeyStart;
    const StoredKey before{onNext ? walk.PriorKey() : walk.Key(), onNext ? walk.PriorLength() : walk.Length()};
    const Integer dup = at > 0 ? SharedPrefix(before, fresh) : 0;
    const Integer stored = fresh.Length - dup;
    Integer grown = b + stored;
    Integer nextDup = 0;
    Integer nextStored = 0;
    Integer restEnd = above;
    if (at < count) {
        if (!onNext && !walk.Step())
            return false;
        restEnd = walk.KeyStart;
        nextDup = SharedPrefix(fresh, {walk.Key(), walk.Length()});
        nextStored = walk.Length() - nextDup;
        grown += nextStored - (above - walk.KeyStart);
    }
    const Integer tableEnd = 24 + count * b;
    // A leaf keeps a byte free (SplitCount's measure): else it is split.
    if (packed.Low - tableEnd - grown < 1)
        return false;
    const Integer rest = restEnd - packed.Low;
    const Integer low = above - stored - nextStored - rest;
    std::memmove(page + low, page + packed.Low, static_cast<std::size_t>(rest));
    std::memmove(page + 24 + (at + 1) * b, page + 24 + at * b, static_cast<std::size_t>((count - at) * b));
    const auto putEntry = [&](Integer i, Integer record, Integer dupCount, Integer trail) {
        PutLE(page + 24 + i * b, static_cast<int>(b),
              (static_cast<Cardinal>(record) & Mask(r)) | (static_cast<UInt64>(dupCount) << r) |
                  (static_cast<UInt64>(trail) << (r + d)));
    };
    putEntry(at, key->EntryLink, dup, KeyLength - fresh.Length);
    CopyKeyBytes(page + above - stored, fresh.Bytes + dup, stored);
    if (at < count) {
        putEntry(at + 1, walk.Record(), nextDup, KeyLength - walk.Length());
        CopyKeyBytes(page + above - stored - nextStored, walk.Key() + nextDup, nextStored);
    }
    packed.Count = static_cast<int>(count + 1);
    packed.Low = low;
    const Integer newTableEnd = tableEnd + b;
    std::memset(page + newTableEnd, 0, static_cast<std::size_t>(low - newTableEnd));
    PutLeafHeader(page, {b, r, d}, low - newTableEnd);
    PutLE(page + 2, 2, static_cast<UInt64>(packed.Count));
    // The walk stands on the new entry, the one before it beside.
    walk.Count = packed.Count;
    if (at == count)
        walk.Current ^= 1;
    CopyKeyBytes(walk.Keys[walk.Current], fresh.Bytes, fresh.Length);
    walk.Lengths[walk.Current] = fresh.Length;
    walk.Records[walk.Current] = static_cast<Cardinal>(key->EntryLink) & walk.RecordMask;
    walk.KeyStart = above - stored;
    walk.PriorKeyStart = above;
    walk.Dup = dup;
    walk.Index = at;
    packed.EntryIndex = -1;
    return true;
}

void JQobjCDXTag::UnpackNode(JQobjIndexKey* leaf)
{
    PackedPage& packed = PackedOf(leaf);
    leaf->Packed = false;
    packed.EntryIndex = -1;
    if (!DecodeLeaf(packed.Page, leaf))
        IndexFile->RaiseCorrupted(PageOffset(leaf->NodePage));
}

bool JQobjCDXTag::ChildLinkValid(Integer child, Integer page) const
{
    return child >= kPage && child % kPage == 0 && child != page &&
           child <= CDXFile()->PageLimitReaching(child + kPage) - kPage;
}

bool JQobjCDXTag::HeaderLinkValid(Integer header) const
{
    return header >= kPage && header % kPage == 0 &&
           header <= CDXFile()->PageLimitReaching(header + HeaderSize) - HeaderSize;
}

Integer JQobjCDXTag::RecordLimit() const
{
    if (IsDirectory())
        return CDXFile()->PageLimit();
    return Table() ? std::max<Integer>(Table()->RecordCount, 1) : 1;
}

bool JQobjCDXTag::WriteNode(JQobjIndexKey* node)
{
    Byte page[kPage];
    Cardinal attributes = node->Parent ? 0 : 1;
    // A leaf is written laid out as LoadNode keeps one packed: it need not
    // be checked when it comes back.
    const auto writeLeaf = [&] {
        const bool written = IndexFile->WritePage(node->NodePage, page, kPage);
        if (checkMark_ != 0 && !IsDirectory())
            IndexFile->SetPageCheckedBy(node->NodePage, checkMark_);
        return written;
    };
    if (node->Packed && PackedLayoutHolds(PackedOf(node), 0)) {
        std::memcpy(page, PackedOf(node).Page, kPage);
        PutLE(page, 2, attributes | 2);
        PutLE(page + 4, 4, static_cast<Cardinal>(node->LeftPage));
        PutLE(page + 8, 4, static_cast<Cardinal>(node->RightPage));
        return writeLeaf();
    }
    node->Unpack();
    std::memset(page, 0, sizeof page);
    std::vector<const JQobjIndexKeyData*>& entries = nodeEntries_;
    entries.clear();
    Integer highest = RecordLimit();
    for (const auto& e : node->Entries) {
        entries.push_back(e.get());
        highest = std::max(highest, e->EntryLink);
    }
    if (node->IsLeaf()) {
        attributes |= 2;
        if (!EncodeLeaf(entries, LayoutFor(highest, false), page))
            return false;
    } else {
        if (node->Count() > MaxKeys)
            return false;
        EncodeInterior(entries, page);
    }
    PutLE(page, 2, attributes);
    PutLE(page + 2, 2, static_cast<UInt64>(node->Count()));
    PutLE(page + 4, 4, static_cast<Cardinal>(node->LeftPage));
    PutLE(page + 8, 4, static_cast<Cardinal>(node->RightPage));
    return node->IsLeaf() ? writeLeaf() : IndexFile->WritePage(node->NodePage, page, kPage);
}

int JQobjCDXTag::SplitCount(JQobjIndexKey* node)
{
    node->Unpack();
    if (!node->IsLeaf())
        return JQobjIndexTag::SplitCount(node);
    Integer highest = RecordLimit();
    std::vector<const JQobjIndexKeyData*>& entries = nodeEntries_;
    entries.clear();
    for (const auto& e : node->Entries) {
        entries.push_back(e.get());
        highest = std::max(highest, e->EntryLink);
    }
    const LeafLayout layout = LayoutFor(highest, false);
    // One pass gives each entry's bytes: a leading run's bytes are the sum
    // of its entries', since an entry shares its prefix with the one before.
    std::vector<Integer>& bytes = entryBytes_;
    if (LeafBytes(entries, layout, &bytes) <= kArea - 1)
        return 0;
    // The keys that keep the running total below 250 go to the new page.
    int n = 0;
    Integer front = 0;
    while (n + 1 < node->Count()) {
        front += bytes[static_cast<std::size_t>(n)];
        if (front >= 250)
            break;
        ++n;
    }
    return std::clamp(n, 1, node->Count() - 1);
}

void JQobjCDXTag::SetSiblingLink(Integer page, bool right, Integer value)
{
    ForgetNode(page);
    const Integer limit = CDXFile()->PageLimitReaching(page + kPage);
    if (page < kPage || page % kPage != 0 || page > limit - kPage)
        IndexFile->RaiseCorrupted();
    Byte buffer[kPage];
    if (!IndexFile->ReadPage(page, buffer, kPage))
        IndexFile->RaiseCorrupted();
    PutLE(buffer + (right ? 8 : 4), 4, static_cast<Cardinal>(value));
    IndexFile->WritePage(page, buffer, kPage);
}

Integer JQobjCDXTag::ReadRootPage()
{
    // Only a shared file can have its tags rebuilt behind our back.
    if (!IndexFile->DiskFile->SharedMode() || HeaderPage < 0)
        return RootPage;
    if (!IsDirectory())
        CDXFile()->FollowDirectory();
    Byte buffer[kPage];
    if (!IndexFile->ReadPage(HeaderPage, buffer, kPage))
        IndexFile->RaiseCorrupted();
    const auto root = static_cast<Integer>(GetLE(buffer, 4));
    if (root < kPage || root % kPage != 0)
        IndexFile->RaiseCorrupted(HeaderPage);
    RootPage = root;
    return RootPage;
}

void JQobjCDXTag::ReadKeyType()
{
    KeyType = 'C';
    if (!KeyHandler)
        return;
    JQobjIndexKeyData key;
    bool ok = false;
    EvaluateKey(&key, ok);
    switch (KeyHandler->ResultType) {
    case jqtNumber:
    case jqtInteger:
    case jqtDateTime: KeyType = 'N'; break;
    case jqtDate: KeyType = 'D'; break;
    default: KeyType = 'C'; break;
    }
}

bool JQobjCDXTag::ReadHeader()
{
    HeaderChanged = false;
    const Integer limit = CDXFile()->PageLimitReaching(HeaderPage + HeaderSize);
    if (HeaderPage < 0 || HeaderPage % kPage != 0 || HeaderPage > limit - HeaderSize)
        return false;
    Byte h[HeaderSize];
    if (!IndexFile->ReadPage(HeaderPage, h, HeaderSize))
        return false;
    const auto root = static_cast<Integer>(GetLE(h, 4));
    const auto keyLength = static_cast<Integer>(GetLE(h + 12, 2));
    const Byte options = h[14];
    if (root <= 0 || root % kPage != 0 || root > CDXFile()->PageLimitReaching(root + kPage) - kPage || keyLength < 1 || keyLength > MaxKeyLength)
        return false;
    const char* text = reinterpret_cast<const char*>(h + 512);
    const std::size_t keyEnd = strnlen(text, 512);
    const String keyExpression(text, keyEnd);
    String forExpression;
    if (keyEnd + 1 < 512)
        forExpression = String(text + keyEnd + 1, strnlen(text + keyEnd + 1, 512 - keyEnd - 1));
    if (!(options & 0x80) && Trim(keyExpression).empty())
        return false;
    const String collation(reinterpret_cast<const char*>(h + 494), strnlen(reinterpret_cast<const char*>(h + 494), 8));
    RootPage = root;
    ChangeCounter = GetLE(h + 8, 4);
    KeyLength = keyLength;
    Options = (options & 0x80) ? options : static_cast<Byte>(0x60 | (options & 0x09));
    Collation = SameText(collation, "GENERAL") ? 2 : (SameText(collation, "MACHINE") ? 1 : 0);
    Ascending = GetLE(h + 502, 2) == 0;
    // A descending tag is stored in ascending order like every other tag;
    // the flag in its header makes readers walk it from the end.
    Negated = false;
    Descending = !Ascending;
    Unique = (options & 0x01) != 0;
    KeyExpression = keyExpression;
    ForExpression = (options & 0x08) ? forExpression : String();
    HasFor = !Trim(ForExpression).empty();
    EntryLength = KeyLength + 8;
    MaxKeys = 500 / EntryLength;
    if (!CompileHeaderExpressions(0))
        return false;
    ReadKeyType();
    return true;
}

void JQobjCDXTag::WriteHeader()
{
    Byte h[HeaderSize];
    std::memset(h, 0, sizeof h);
    PutLE(h, 4, static_cast<Cardinal>(RootPage));
    PutLE(h + 8, 4, ChangeCounter);
    PutLE(h + 12, 2, static_cast<Cardinal>(KeyLength));
    h[14] = IsDirectory() ? 0xE0 : static_cast<Byte>(0x60 | (Unique ? 0x01 : 0) | (HasFor ? 0x08 : 0));
    h[15] = Collation == 2 ? 2 : 1;
    if (Collation == 2)
        std::memcpy(h + 494, "GENERAL", 7);
    PutLE(h + 502, 2, Ascending ? 0 : 1);
    const String key = KeyExpression.substr(0, MaxKeyExpression);
    const String condition = HasFor ? ForExpression.substr(0, 510 - key.size()) : String();
    PutLE(h + 504, 2, key.empty() ? 0 : key.size() + 1);
    PutLE(h + 506, 2, condition.empty() ? 1 : condition.size() + 1);
    PutLE(h + 510, 2, key.empty() ? 1 : key.size() + 1);
    std::memcpy(h + 512, key.data(), key.size());
    std::memcpy(h + 512 + key.size() + 1, condition.data(), condition.size());
    IndexFile->WritePage(HeaderPage, h, HeaderSize);
    HeaderChanged = false;
}

Integer JQobjCDXTag::SetExpressions(const String& name, const String& keyExpression, bool unique, bool ascending,
                                    const String& forExpression)
{
    if (!LayOutKey(name, keyExpression, unique, ascending, forExpression))
        return 0;
    Byte zero[HeaderSize] = {};
    IndexFile->WritePage(HeaderPage, zero, HeaderSize);
    Rebuild();
    return 1;
}

bool JQobjCDXTag::LayOutKey(const String& name, const String& keyExpression, bool unique, bool ascending,
                            const String& forExpression)
{
    JQobjIndexTag::SetExpressions(UpperCase(name), keyExpression, unique, ascending, forExpression);
    Negated = false;
    Descending = !Ascending;
    if (!KeyHandler)
        return false;
    JQobjIndexKeyData key;
    bool ok = false;
    try {
        EvaluateKey(&key, ok);
    } catch (const EPelmiraExpression&) {
        return false;
    }
    switch (KeyHandler->ResultType) {
    case jqtText: KeyType = 'C'; KeyLength = key.Size; break;
    case jqtBoolean: KeyType = 'C'; KeyLength = 1; break;
    case jqtNumber:
    case jqtInteger:
    case jqtDateTime: KeyType = 'N'; KeyLength = 8; break;
    case jqtDate: KeyType = 'D'; KeyLength = 8; break;
    default: return false;
    }
    if (KeyLength < 1 || KeyLength > MaxKeyLength)
        return false;
    EntryLength = KeyLength + 8;
    MaxKeys = 500 / EntryLength;
    return true;
}

std::unique_ptr<TjqSort> JQobjCDXTag::NewRebuildSort()
{
    return std::make_unique<JQobjSortCDX>(KeyLength, Unique);
}

bool JQobjCDXTag::InsertKey(JQobjIndexKeyData* key)
{
    key->EntryRecord = key->EntryLink;
    return JQobjIndexTag::InsertKey(key);
}

void JQobjCDXTag::WriteEmptyRoot()
{
    RootPage = IndexFile->AllocatePage();
    Byte page[kPage];
    std::memset(page, 0, sizeof page);
    PutLE(page, 2, 3);
    PutLE(page + 4, 4, 0xFFFFFFFF);
    PutLE(page + 8, 4, 0xFFFFFFFF);
    EncodeLeaf({}, LayoutFor(0, true), page);
    IndexFile->WritePage(RootPage, page, kPage);
}

namespace {

// Writes a tag bottom-up from keys in order, as the tag's rebuild sort
// (JQobjSortCDX) gives them back: one node buffer per level (level 0 the
// leaves). A full node is closed when the next key for its level arrives,
// so every right-sibling link names a page that is written.
// A leaf is encoded into its page as its keys arrive, which copies each key
// once; interior entries are kept until their node closes and reused for
// the next one: building allocates nothing once every level has had its
// first node.
class CDXBuilder {
public:
    CDXBuilder(JQobjCDXTag* tag, Integer records)
        : tag_(tag), layout_(tag->LayoutFor(records, true)), keyLength_(tag->KeyLength)
    {
    }

    // The next key of the leaves: its bytes as the tag keeps them, its kind
    // and its record.
    void AddLeaf(const Byte* bytes, Integer size, Byte kind, Integer record)
    {
        if (levels_.empty()) {
            levels_.emplace_back();
            levels_.back().page = tag_->IndexFile->AllocatePage();
            StartLeaf();
        }
        if (levels_[0].full)
            Close(0, tag_->IndexFile->AllocatePage(), false);
        Level& l = levels_[0];
        // Kept whole for the separator above, and as the key before the next.
        Byte* kept = last_[l.count & 1];
        if (size > 0)
            CopyKeyBytes(kept, bytes, size);
        lastSize_ = size;
        lastKind_ = kind;
        lastRecord_ = record;
        const JQobjCDXTag::StoredKey stored = tag_->Stored(kept, size, scratch_[l.count & 1]);
        const Integer dup = l.count > 0 ? tag_->SharedPrefix(previous_, stored) : 0;
        previous_ = stored;
        const Integer suffix = stored.Length - dup;
        keyEnd_ -= suffix;
        CopyKeyBytes(page_ + keyEnd_, stored.Bytes + dup, suffix);
        const Integer r = layout_.RecordBits;
        const UInt64 number = static_cast<Cardinal>(record) & Mask(r);
        PutLE(page_ + entryAt_, layout_.Bytes,
              number | (static_cast<UInt64>(dup) << r) |
                  (static_cast<UInt64>(keyLength_ - stored.Length) << (r + layout_.CountBits)));
        entryAt_ += layout_.Bytes;
        ++l.count;
        l.used += layout_.Bytes + suffix;
        l.full = JQobjCDXTag::KeyArea - l.used < 2 * (layout_.Bytes + keyLength_ + 8);
    }

    // Writes what is left; answers the root page, 0 when no key came.
    Integer Finish()
    {
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            if (levels_[level].count == 0)
                continue;
            const bool top = level + 1 == levels_.size();
            Close(level, -1, top);
            if (top)
                return root_;
        }
        return 0;
    }

private:
    struct Level {
        std::vector<std::unique_ptr<JQobjIndexKeyData>> keys;
        std::size_t count = 0;
        Integer page = 0;
        Integer left = -1;
        Integer used = 0;
        bool full = false;
    };

    void Add(std::size_t level, const JQobjIndexKeyData& key)
    {
        if (levels_.size() <= level) {
            levels_.emplace_back();
            levels_.back().page = tag_->IndexFile->AllocatePage();
        }
        if (levels_[level].full)
            Close(level, tag_->IndexFile->AllocatePage(), false);
        Level& l = levels_[level];
        if (l.count == l.keys.size())
            l.keys.push_back(std::make_unique<JQobjIndexKeyData>());
        l.keys[l.count++]->AssignKey(&key);
        l.full = static_cast<Integer>(l.count) >= tag_->MaxKeys;
    }

    void StartLeaf()
    {
        std::memset(page_, 0, sizeof page_);
        keyEnd_ = JQobjCDXTag::PageSize;
        entryAt_ = 24;
    }

    void Close(std::size_t level, Integer right, bool root)
    {
        Byte interior[JQobjCDXTag::PageSize];
        Byte* page = page_;
        const std::size_t count = levels_[level].count;
        JQobjIndexKeyData separator;
        if (level == 0) {
            PutLeafHeader(page, layout_, keyEnd_ - entryAt_);
            separator.SetRaw(last_[(count - 1) & 1], lastSize_, lastKind_);
            separator.EntryRecord = lastRecord_;
        } else {
            page = interior;
            std::memset(page, 0, JQobjCDXTag::PageSize);
            std::vector<const JQobjIndexKeyData*>& entries = entries_;
            entries.clear();
            for (std::size_t i = 0; i < count; ++i)
                entries.push_back(levels_[level].keys[i].get());
            tag_->EncodeInterior(entries, page);
            // Its own copy: closing the level above reuses what this one holds.
            separator.AssignKey(entries.back());
        }
        PutLE(page, 2, (root ? 1 : 0) | (level == 0 ? 2 : 0));
        PutLE(page + 2, 2, count);
        PutLE(page + 4, 4, static_cast<Cardinal>(levels_[level].left));
        PutLE(page + 8, 4, static_cast<Cardinal>(right));
        const Integer written = levels_[level].page;
        tag_->IndexFile->WritePage(written, page, JQobjCDXTag::PageSize);
        if (level == 0)
            StartLeaf();
        if (root) {
            root_ = written;
            return;
        }
        separator.EntryLink = written;
        Level& l = levels_[level];
        l.count = 0;
        l.left = written;
        l.page = right;
        l.used = 0;
        l.full = false;
        Add(level + 1, separator);
    }

    JQobjCDXTag* tag_;
    JQobjCDXTag::LeafLayout layout_;
    Integer keyLength_;
    std::vector<Level> levels_;
    std::vector<const JQobjIndexKeyData*> entries_;
    // The open leaf: keys are written down from its end, entries up from
    // behind its header.
    Byte page_[JQobjCDXTag::PageSize] = {};
    Integer keyEnd_ = JQobjCDXTag::PageSize;
    Integer entryAt_ = 24;
    // The leaf's last two keys as they came (by the parity of their place)
    // and as stored (there or in scratch_).
    Byte last_[2][JQobjCDXTag::MaxKeyLength] = {};
    Integer lastSize_ = 0;
    Byte lastKind_ = kvEmpty;
    Integer lastRecord_ = 0;
    JQobjCDXTag::StoredKey previous_{nullptr, 0};
    Byte scratch_[2][JQobjCDXTag::MaxKeyLength] = {};
    Integer root_ = 0;
};

} // namespace

void JQobjCDXTag::Rebuild()
{
    Release();
    ForgetNodes();
    JQO_dBaseFld* table = Table();
    const Integer records = table && !IsDirectory() && !CDXFile()->EmptyTreesFirst() ? table->RecordCount : 0;
    HeaderChanged = true;
    if (records == 0 || !KeyHandler) {
        WriteEmptyRoot();
        WriteHeader();
        return;
    }
    Integer collected = 0;
    const std::unique_ptr<TjqSort> sort = jq6_idxfmt::TakeRebuildKeys(this, collected);
    CDXBuilder builder(this, records);
    jq6_idxfmt::DrainSortedBytes(this, *sort, records, [&](const Byte* bytes, Integer size, Byte kind, Integer record) {
        if (kind == kvBinary)
            while (size > 1 && bytes[size - 1] == 0)
                --size;
        builder.AddLeaf(bytes, size, kind, record);
    });
    RootPage = builder.Finish();
    if (RootPage == 0)
        WriteEmptyRoot();
    WriteHeader();
}

// --- JQobjCDXFile ------------------------------------------------------------------------

JQobjCDXFile::JQobjCDXFile(JQO_dBaseFld* table, const String& name, bool overwrite, bool create, bool shared,
                           bool readWrite)
    : JQobjIndexFile(table)
{
    RecnoOrdered = true;
    Opening = true;
    if (!OpenIndexDisk(table, name, overwrite, create, shared, readWrite, ".cdx"))
        throw EPelmiraError(Format(jq6_cnst::SFileNotFound, Trim(name)));
    fileEnd_ = DiskFile->FileSize();
    if (fileEnd_ > kPage)
        OpenDirectory();
    else
        NewDirectory();
    // A table open for reading only cannot have its header rewritten: its
    // flag waits for an open that may write.
    if (table && !Corrupted && !table->HasProductionIndex && table->ReadWrite() && IsProductionIndexOf(*table)) {
        table->HasProductionIndex = 1;
        table->HeaderDirty = true;
        table->WriteHeader();
    }
    Valid = !Corrupted;
    Opening = false;
}

JQobjCDXFile::~JQobjCDXFile()
{
    try {
        if (DiskFile && Directory && Directory->HeaderChanged && !Corrupted)
            Directory->WriteHeader(); // the base class writes the cached pages
    } catch (const Exception&) {
        // Nothing may leave a destructor; the file keeps what reached it.
    }
    Directory.reset();
}

void JQobjCDXFile::OpenDirectory()
{
    Directory = std::make_unique<JQobjCDXTag>(this, 0, BareFileName(IndexFileName));
    Directory->WalksUnderLock = false;
    Directory->Options = 0x80;
    if (!Directory->ReadHeader()) {
        MarkCorrupted(0);
        return;
    }
    Directory->Options = 0xE0;
    NextFreePage = FindEndOfFile();
    try {
        // Every tag has a header of its own: a directory that names one
        // twice is damaged (its entries would multiply the tags; one leaf
        // listed twice is refused by the walk itself).
        std::unordered_set<Integer> headers;
        for (Integer header = Directory->Move(mvTop); header != 0; header = Directory->Move(mvNext)) {
            if (!headers.insert(header).second) {
                MarkCorrupted(header);
                break;
            }
            auto tag = std::make_unique<JQobjCDXTag>(this, header, Trim(Directory->CurrentKey.AsString()));
            if (!tag->ReadHeader()) {
                MarkCorrupted(header); // the directory's leaf checked that it lies in the file
                break;
            }
            Tags.push_back(std::move(tag));
        }
        Directory->Release();
    } catch (const EPelmiraError&) {
        // A damaged directory node has left its offset; a tag's expression
        // that could not be evaluated has none.
        Corrupted = true;
    }
}

void JQobjCDXFile::NewDirectory()
{
    NextFreePage = 0;
    Directory = std::make_unique<JQobjCDXTag>(this, -1, BareFileName(IndexFileName));
    Directory->WalksUnderLock = false;
    Directory->HeaderPage = AllocatePage();
    AllocatePage();
    Directory->Options = 0xE0;
    Directory->KeyType = 'C';
    Directory->KeyLength = 10;
    Directory->EntryLength = 18;
    Directory->MaxKeys = 500 / 18;
    Directory->Rebuild();
}

Integer JQobjCDXFile::FindEndOfFile()
{
    const Integer size = DiskFile->FileSize();
    fileEnd_ = std::max(fileEnd_, size);
    return (size + kPage - 1) / kPage * kPage;
}

Integer JQobjCDXFile::PageLimitReaching(Integer end)
{
    if (end > PageLimit() && DiskFile && DiskFile->SharedMode())
        fileEnd_ = std::max(fileEnd_, DiskFile->FileSize());
    return PageLimit();
}

Integer JQobjCDXFile::AllocatePage()
{
    if (spare_ >= 0)
        return std::exchange(spare_, -1);
    // Pages allocated but not yet written are not in the file size: never
    // hand them out twice.
    if (NextFreePage < 0)
        NextFreePage = std::max(FindEndOfFile(), highestAllocated_ + kPage);
    const Integer page = NextFreePage;
    NextFreePage += kPage;
    highestAllocated_ = std::max(highestAllocated_, page);
    ClaimPage(page, kPage);
    return page;
}

Integer JQobjCDXFile::AddTag(const String& name, const String& keyExpression, bool unique, bool ascending,
                             const String& forExpression)
{
    const String tagName = UpperCase(Trim(name)).substr(0, 10);
    // The header holds 255 characters of key and the rest of its 512 for
    // the condition: a longer text would be cut and read back as another
    // expression.
    if (keyExpression.size() > JQobjCDXTag::MaxKeyExpression)
        throw EPelmiraError(Format(jq6_cnst::SKeyExpressionTooLong, tagName, JQobjCDXTag::MaxKeyExpression));
    if (!Trim(forExpression).empty() && keyExpression.size() + 1 + forExpression.size() + 1 > 512)
        throw EPelmiraError(Format(jq6_cnst::SForExpressionTooLong, tagName,
                                   static_cast<Integer>(510 - keyExpression.size())));
    JQobjIndexKeyData entry;
    entry.SetString(tagName);
    for (auto it = Tags.begin(); it != Tags.end(); ++it) {
        if (CompareCollatedNoCase((*it)->TagName, tagName) == 0) {
            entry.EntryRecord = entry.EntryLink = (*it)->HeaderPage;
            Directory->RemoveKey(&entry);
            Directory->Release();
            Tags.erase(it);
            break;
        }
    }
    auto tag = std::make_unique<JQobjCDXTag>(this, AllocatePage(), tagName);
    AllocatePage();
    tag->Collation = 1; // MACHINE: every new tag's collation
    JQobjCDXTag* added = tag.get();
    Tags.push_back(std::move(tag));
    Integer result = 0;
    {
        TScopeExit dropOnError([&] { Tags.pop_back(); });
        result = added->SetExpressions(tagName, keyExpression, unique, ascending, forExpression);
        dropOnError.Dismiss();
    }
    // A tag whose key cannot be evaluated has no tree: it must not reach
    // the directory, where its empty header would make the file unreadable.
    if (result == 0) {
        Tags.pop_back();
        return 0;
    }
    entry.EntryRecord = entry.EntryLink = added->HeaderPage;
    Directory->InsertKey(&entry);
    Directory->Release();
    return result;
}

std::unique_ptr<JQobjIndexTag> JQobjCDXFile::DetachedTag(const String& name, const String& keyExpression,
                                                         bool unique, bool ascending, const String& forExpression)
{
    // As AddTag makes it (which refuses expressions too long for the header).
    const String tagName = UpperCase(Trim(name)).substr(0, 10);
    if (keyExpression.size() > JQobjCDXTag::MaxKeyExpression ||
        (!Trim(forExpression).empty() && keyExpression.size() + 1 + forExpression.size() + 1 > 512))
        return nullptr;
    auto tag = std::make_unique<JQobjCDXTag>(this, -1, tagName);
    tag->Collation = 1;
    if (!tag->LayOutKey(tagName, keyExpression, unique, ascending, forExpression))
        return nullptr;
    return tag;
}

bool JQobjCDXFile::DeleteTag(const String& name)
{
    for (auto it = Tags.begin(); it != Tags.end(); ++it) {
        if (CompareCollatedNoCase((*it)->TagName, Trim(name)) != 0)
            continue;
        JQobjIndexKeyData entry;
        entry.SetString((*it)->TagName);
        entry.EntryRecord = entry.EntryLink = (*it)->HeaderPage;
        (*it)->Release();
        Directory->RemoveKey(&entry);
        Directory->Release();
        Tags.erase(it);
        if (Tags.empty())
            Reindex();
        return true;
    }
    return false;
}

void JQobjCDXFile::Reindex()
{
    struct Former {
        String name, key, condition;
        bool unique, ascending;
    };
    if (jq6_idxfmt::RebuildBeside(
            this,
            [this](const String& path) {
                auto built = std::make_unique<JQobjCDXFile>(Owner, path, true, true, false, true);
                built->PackedLeaves = PackedLeaves;
                return built;
            },
            [this] { Directory.reset(); },
            [this] {
                fileEnd_ = DiskFile->FileSize();
                highestAllocated_ = -kPage;
                OpenDirectory();
            }))
        return;
    std::vector<Former> former;
    for (const auto& tag : Tags)
        former.push_back({tag->TagName, tag->KeyExpression, tag->ForExpression, tag->Unique, tag->Ascending});
    WithWholeFileLocked([&] {
        // Others holding the file open find their tags' headers anew when
        // the counter has moved on from any value it had.
        Cardinal counter = Directory ? Directory->ChangeCounter : 0;
        Byte first[kPage];
        if (DiskFile->FileSize() >= kPage && ReadPage(0, first, kPage))
            counter = std::max<Cardinal>(counter, GetLE(first + 8, 4));
        // The file is rebuilt from nothing: what was in memory is dropped unwritten.
        for (auto& tag : Tags)
            tag->Root.reset();
        Tags.clear();
        Directory.reset();
        DropPages();
        Corrupted = false;
        fileEnd_ = 0;
        highestAllocated_ = -kPage;
        // The directory and every tag, with an empty tree, replace the front
        // of the former file in one write, the raised counter with them: a
        // program stopped before it leaves the former file whole, one
        // stopped while the trees are built leaves the tags' definitions
        // for the rebuild that follows, and others see the counter raised
        // only with every tag listed.
        WithPagesGathered([&] {
            NewDirectory();
            Directory->ChangeCounter = counter + 1;
            emptyTreesFirst_ = true;
            TScopeExit treesNow([this] { emptyTreesFirst_ = false; });
            for (const auto& f : former)
                AddTag(f.name, f.key, f.unique, f.ascending, f.condition);
            Directory->WriteHeader();
        });
        fileEnd_ = PageLimit();
        DiskFile->Truncate(fileEnd_);
        // The tags' keys from one reading of the table for every few tags.
        std::unique_ptr<jq6_idxfmt::TjqGatheredKeys> gathered;
        TScopeExit placed([this] { GatheredKeys = nullptr; });
        // Each tree begins on its tag's empty root, which no one needs once
        // the tree is there.
        TScopeExit noSpare([this] { spare_ = -1; });
        for (std::size_t n = 0; n < Tags.size(); ++n) {
            if (n % jq6_idxfmt::MaxGatheredTags == 0) {
                GatheredKeys = nullptr;
                gathered = jq6_idxfmt::GatherKeysOf(this, n);
                GatheredKeys = gathered.get();
            }
            spare_ = Tags[n]->RootPage;
            static_cast<JQobjCDXTag*>(Tags[n].get())->Rebuild();
        }
    });
}

void JQobjCDXFile::FollowDirectory()
{
    if (following_ || !Directory || !ChangedByOthers())
        return;
    following_ = true;
    TScopeExit followed([this] { following_ = false; });
    // Another program changed the file: a rebuild there places every
    // tag's header anew.
    Byte first[kPage];
    if (!ReadPage(0, first, kPage))
        RaiseCorrupted(0);
    const Cardinal counter = GetLE(first + 8, 4);
    // A rebuild there may have left the file shorter than it was seen: the
    // pages past its end, this file's last allocations among them, are
    // nobody's now.
    const Integer size = DiskFile->FileSize();
    if (size < fileEnd_) {
        fileEnd_ = size;
        highestAllocated_ = -kPage;
    }
    std::vector<std::pair<String, Integer>> headers;
    for (Integer header = Directory->Move(mvTop); header != 0; header = Directory->Move(mvNext))
        headers.emplace_back(Trim(Directory->CurrentKey.AsString()), header);
    Directory->Release();
    for (auto& tag : Tags) {
        const auto at = std::find_if(headers.begin(), headers.end(),
                                     [&](const auto& h) { return CompareCollatedNoCase(h.first, tag->TagName) == 0; });
        if (at == headers.end() || at->second == tag->HeaderPage)
            continue;
        // A path read before the rebuild leads into others' pages: dropped unwritten.
        tag->Root.reset();
        tag->ForgetNodes();
        tag->HeaderPage = at->second;
        if (!static_cast<JQobjCDXTag*>(tag.get())->ReadHeader())
            RaiseCorrupted(at->second);
    }
    Directory->ChangeCounter = counter;
}

void JQobjCDXFile::RaiseChangeCounter()
{
    // Read again and raised, under the index lock: the counter only grows
    // whoever wrote it last.
    Byte first[kPage];
    if (!ReadPage(0, first, kPage))
        RaiseCorrupted(0);
    const Cardinal counter = GetLE(first + 8, 4) + 1;
    PutLE(first + 8, 4, counter);
    WritePage(0, first, kPage);
    Directory->ChangeCounter = counter;
}

bool JQobjCDXFile::UpdateAllTags(Integer recordNumber, bool appending)
{
    if (!JQobjIndexFile::UpdateAllTags(recordNumber, appending))
        return false;
    // Others watch the counter of a shared file at once; a file opened
    // exclusively gets it with its other pages at flush and close.
    if (DiskFile->SharedMode()) {
        RaiseChangeCounter();
    } else {
        ++Directory->ChangeCounter;
        Directory->HeaderChanged = true;
    }
    return true;
}

void JQobjCDXFile::FlushPages()
{
    if (Directory && !Corrupted) {
        if (Directory->Root)
            Directory->Root->FlushPath();
        // Writing the header may fill the page cache, whose trimming flushes
        // again: that inner flush leaves the header to this one.
        if (Directory->HeaderChanged && !writingHeader_) {
            writingHeader_ = true;
            {
                TScopeExit headerWritten([&] { writingHeader_ = false; });
                Directory->WriteHeader();
            }
        }
    }
    JQobjIndexFile::FlushPages();
}

bool JQobjCDXFile::ChangedByOthers()
{
    if (!DiskFile->SharedMode())
        return false;
    Byte buffer[kPage];
    if (!ReadPage(0, buffer, kPage))
        return true;
    return GetLE(buffer + 8, 4) != Directory->ChangeCounter;
}

bool JQobjCDXFile::ReadChangeCounter(Cardinal& counter)
{
    Byte header[kPage];
    if (!DiskFile->SharedMode() || !ReadPage(0, header, kPage))
        return false;
    counter = static_cast<Cardinal>(GetLE(header + 8, 4));
    return true;
}
