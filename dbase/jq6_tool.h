#pragma once
// Small value types shared by the index layer, the sort and the table
// handler: the typed key buffer TjqVariant, the record bit set TjqHugeSet,
// the owning object list TjqCollection and file-name helpers.
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>
#include "classlib/core/Lists.h"
#include "classlib/core/Types.h"

// The index of the first byte where a and b differ within n, or n. Eight
// bytes at a time: keys share long prefixes, and seeks, inserts and sorts
// compare many (the runtime's memcmp goes byte by byte).
inline Integer FirstDifference(const Byte* a, const Byte* b, Integer n)
{
    Integer i = 0;
    for (; i + 8 <= n; i += 8) {
        UInt64 x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + static_cast<Integer>(__builtin_ctzll(x ^ y) / 8);
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The length of text without its trailing blanks. Character fields are
// mostly blanks after a short text: the blanks are passed eight at a time
// from the end, and in the word where the text ends its last byte is found
// at once.
inline std::size_t LengthWithoutTrailingBlanks(const char* text, std::size_t length)
{
    constexpr UInt64 kBlanks = 0x2020202020202020u;
    while (length >= 8) {
        UInt64 bytes;
        std::memcpy(&bytes, text + length - 8, 8);
        if (const UInt64 other = bytes ^ kBlanks)
            // Little-endian: the highest differing byte is the last not blank.
            return length - 8 + static_cast<std::size_t>(63 - __builtin_clzll(other)) / 8 + 1;
        length -= 8;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

enum TjqValueKind : Byte {
    kvEmpty = 0,
    kvCharacter = 1, // Size characters, no terminator
    kvNumeric = 2,   // an 8-byte double
    kvDate = 3,      // a 4-byte signed Julian day number
    kvLogical = 4,   // 1 byte, non-zero is true
    kvBinary = 5,    // raw bytes (index keys in encoded form)
};

// Copies a key's few bytes eight at a time without a call into the
// runtime, whose copy costs more than the bytes of a short key (nodes copy
// every key they read or write); to may overlap from below. Inline where
// it is used: the empty statements keep the compiler from making the
// loops one call to the runtime's copy again.
inline void CopyKeyBytes(Byte* to, const Byte* from, Integer n)
{
    Integer i = 0;
    for (; i + 8 <= n; i += 8) {
        UInt64 x;
        __builtin_memcpy(&x, from + i, 8);
        __asm__("" : "+r"(x));
        __builtin_memcpy(to + i, &x, 8);
    }
    for (; i < n; ++i) {
        Byte b = from[i];
        __asm__("" : "+r"(b));
        to[i] = b;
    }
}

// One key or value: a byte buffer that knows its kind. The value is empty
// when Data is null or Size is 0, whatever its kind. Size <= Capacity.
class TjqVariant : public TObject {
public:
    explicit TjqVariant(Integer size = 0);
    ~TjqVariant() override;

    Byte* Data = nullptr;
    Integer Capacity = 0;
    Integer Size = 0;
    Byte Kind = kvEmpty;

    bool IsEmpty() const { return Data == nullptr || Size == 0; }

    // Copies the source's whole capacity; false (and cleared) for none.
    bool Assign(const TjqVariant* source);
    void Clear();
    // Room for n bytes and Size := n. Growing keeps the old bytes in front and
    // makes the kind empty until a setter sets it.
    void Resize(Integer n);

    void SetString(const String& s);
    void SetString(const char* s, Integer length);
    void SetFloat(double x);
    void SetDate(Integer julian);
    void SetLogical(bool b);
    void SetBinary(const void* bytes, Integer n);
    void AppendBinary(const void* bytes, Integer n);

    // oem: the value is OEM text, folded in the ANSI set (see UpperCaseText).
    void UpperCaseValue(bool oem = false);
    // Character values only: pad with blanks to n bytes / drop trailing blanks.
    void PadTo(Integer n);
    void TrimBlanks();

    bool AsBoolean() const;
    Integer AsDate() const;
    double AsFloat() const;
    String AsString() const;
    // AsString into a caller's buffer of bufferSize bytes, cut to fit and
    // always zero-terminated (nothing is written for a size below 1).
    void ToText(char* buffer, Integer bufferSize) const;

    // -1, 0 or 1; position is the 1-based place of the first differing byte
    // for byte-wise kinds (0 otherwise). table, when given, maps bytes of
    // character values before they compare. shortResult replaces a negative
    // result when this character value is a proper prefix of the other (0
    // lets a short seek key match a longer index key). Kinds that cannot be
    // compared raise EPelmiraError.
    int Compare(const TjqVariant* other, int& position, const Byte* table = nullptr, int shortResult = -1) const;
    // As Compare, with a numeric value of this object taken as bytes.
    int CompareAsBytes(const TjqVariant* other, int& position, const Byte* table = nullptr,
                       int shortResult = -1) const;

private:
    int CompareAs(Byte kind, const TjqVariant* other, int& position, const Byte* table, int shortResult) const;
};

enum TjqBitOperation { boClear = 0, boSet = 1, boToggle = 2 };

// A growable bit set over record numbers, in chunks of 16,384 bytes
// (131,072 bits). Bit n: chunk n div 131072, byte (n div 8) mod 16384,
// mask 1 shl (n mod 8). Negative bit numbers are outside the set.
class TjqHugeSet : public TObject {
public:
    static constexpr Integer ChunkBytes = 16384;
    static constexpr Integer ChunkBits = ChunkBytes * 8;

    TjqHugeSet() = default;

    void ClearAll();
    // Allocates chunks up to bit n; HighestBit rises to n for every operation.
    void Change(Integer n, TjqBitOperation operation);
    bool Test(Integer n) const;
    Integer HighestBit() const { return highestBit_; }
    Integer ChunkCount() const { return static_cast<Integer>(chunks_.size()); }

private:
    std::vector<std::unique_ptr<Byte[]>> chunks_;
    Integer highestBit_ = -1;
};

// A list that owns its objects: removing or clearing releases them through
// ReleaseItem. A descendant that overrides ReleaseItem must call ClearItems
// in its own destructor, since the base destructor no longer reaches the
// override.
class TjqCollection : public TList {
public:
    TjqCollection() = default;
    ~TjqCollection() override;

    int Add(TObject* item) { return TList::Add(item); }
    TObject* Items(int index) const { return static_cast<TObject*>(TList::Items(index)); }
    // Deletes the item's entry and releases the item.
    void RemoveItem(TObject* item);
    // Releases every item, then empties the list.
    void ClearItems();

protected:
    virtual void ReleaseItem(TObject* item);
};

// File-name helpers.
// The name as it is when it has an extension, else with ext (".DBF") added.
String DefaultExtension(const String& name, const String& ext);
// The file name without folder and extension.
String BareFileName(const String& name);
// Pads the zero-terminated text in place with ch up to n characters and
// terminates it; the buffer must hold n + 1 bytes.
void PadText(char* text, char ch, int n);
