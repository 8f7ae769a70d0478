/*
 * Holds a typed value in one growable byte buffer, and beside it a chunked bit set, an owning
 * object list and a few file name and text helpers that do not depend on one another. Setters of
 * the value write its native bytes and then its Kind; the As methods decode the bytes by that
 * Kind, converting where the kind asked for is another one. Size counts the bytes in use and
 * Capacity those allocated, so a shrunken value keeps its buffer for the next one. Both public
 * comparisons end in CompareAs, which settles emptiness first, then a common kind, and only then
 * looks at the bytes.
 */
#include "dbase/jq6_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"

namespace {

// The leading bytes of a value as a T; a value shorter than T (a short
// binary key) is zero-filled rather than read past its buffer.
template <class T>
T Leading(const TjqVariant& v)
{
    T result{};
    if (v.Data && v.Size > 0)
        std::memcpy(&result, v.Data, std::min<std::size_t>(sizeof(T), static_cast<std::size_t>(v.Size)));
    return result;
}

bool IsTrueLetter(char c)
{
    // strchr also finds the terminating zero of the letter list, so a zero byte has to be ruled
    // out first or it would count as true.
    return c != '\0' && std::strchr(LogicalTrueLetters, c) != nullptr;
}

int Sign(double r)
{
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Byte-wise comparison over the shorter length; position ends on the
// 1-based index of the first difference, or one past the shorter length.
int CompareBytes(const TjqVariant& a, const TjqVariant& b, int& position, const Byte* table)
{
    const Integer n = std::min(a.Size, b.Size);
    position = 0;
    if (!table) {
        // Without a table the first difference is sought in one call; an answer of n means the
        // common part is equal and the lengths decide. "AB" against "AC" gives -1 with position 2,
        // "AB" against "ABC" gives -1 with position 3.
        const Integer i = FirstDifference(a.Data, b.Data, n);
        if (i < n) {
            position = i + 1;
            return a.Data[i] < b.Data[i] ? -1 : 1;
        }
        position = n + 1;
        return Sign(a.Size - b.Size);
    }
    for (Integer i = 0; i < n; ++i) {
        ++position;
        const Byte x = table ? table[a.Data[i]] : a.Data[i];
        const Byte y = table ? table[b.Data[i]] : b.Data[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    position = n + 1;
    return Sign(a.Size - b.Size);
}

} // namespace

// --- TjqVariant ----------------------------------------------------------

TjqVariant::TjqVariant(Integer size)
{
    // Only room is reserved here, zero-filled; the bytes do not count as content until a setter or
    // Resize raises Size.
    if (size > 0) {
        Data = new Byte[static_cast<std::size_t>(size)]();
        Capacity = size;
    }
}

TjqVariant::~TjqVariant()
{
    delete[] Data;
}

// Makes a deep copy and answers false only for a null source, which leaves this value empty. The
// self test must come before Clear, which would otherwise free the bytes about to be copied.
bool TjqVariant::Assign(const TjqVariant* source)
{
    if (source == this)
        return true;
    Clear();
    if (!source)
        return false;
    if (source->Data && source->Capacity > 0) {
        Data = new Byte[static_cast<std::size_t>(source->Capacity)];
        std::memcpy(Data, source->Data, static_cast<std::size_t>(source->Capacity));
        Capacity = source->Capacity;
    }
    Size = source->Size;
    Kind = source->Kind;
    return true;
}

void TjqVariant::Clear()
{
    delete[] Data;
    Data = nullptr;
    Capacity = 0;
    Size = 0;
    Kind = kvEmpty;
}

// Growing past Capacity keeps the old bytes, zero-fills the rest and resets Kind to kvEmpty, so
// callers set Kind after this call, not before. Within Capacity only Size changes: bytes uncovered
// by raising Size again are whatever was left there, not zeros.
void TjqVariant::Resize(Integer n)
{
    if (n < 0)
        n = 0;
    if (n > Capacity) {
        // The new block is allocated before the old one is freed, so a failed allocation leaves
        // the value as it was.
        Byte* block = new Byte[static_cast<std::size_t>(n)]();
        if (Data)
            std::memcpy(block, Data, static_cast<std::size_t>(Capacity));
        delete[] Data;
        Data = block;
        Capacity = n;
        Kind = kvEmpty;
    }
    Size = n;
}

void TjqVariant::SetString(const char* s, Integer length)
{
    SetBinary(s, length);
    Kind = kvCharacter;
}

void TjqVariant::SetString(const String& s)
{
    SetString(s.data(), static_cast<Integer>(s.size()));
}

void TjqVariant::SetFloat(double x)
{
    Resize(sizeof x);
    std::memcpy(Data, &x, sizeof x);
    Kind = kvNumeric;
}

void TjqVariant::SetDate(Integer julian)
{
    Resize(sizeof julian);
    std::memcpy(Data, &julian, sizeof julian);
    Kind = kvDate;
}

void TjqVariant::SetLogical(bool b)
{
    Resize(1);
    Data[0] = b ? 1 : 0;
    Kind = kvLogical;
}

void TjqVariant::SetBinary(const void* bytes, Integer n)
{
    // A null pointer or a negative count stores a binary value of Size 0; the buffer is kept.
    if (!bytes || n < 0)
        n = 0;
    // The bytes may lie in this value's own buffer: a larger buffer is
    // filled before the old one goes, and within the buffer they are moved.
    if (n > Capacity) {
        Byte* block = new Byte[static_cast<std::size_t>(n)];
        std::memcpy(block, bytes, static_cast<std::size_t>(n));
        delete[] Data;
        Data = block;
        Capacity = n;
    } else if (n > 0) {
        // Bytes within the buffer lie at or above its start.
        CopyKeyBytes(Data, static_cast<const Byte*>(bytes), n);
    }
    Size = n;
    Kind = kvBinary;
}

void TjqVariant::AppendBinary(const void* bytes, Integer n)
{
    if (n <= 0 || !bytes)
        return;
    // The source may lie in this value's own buffer, which Resize frees when it grows, so the
    // bytes are copied aside first.
    const std::string copy(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
    const Integer old = Size;
    Resize(old + n);
    std::memcpy(Data + old, copy.data(), copy.size());
    Kind = kvBinary;
}

// Goes through AsString, so a value of another kind ends up as upper-cased character text too.
void TjqVariant::UpperCaseValue(bool oem)
{
    SetString(UpperCaseText(AsString(), oem));
}

void TjqVariant::PadTo(Integer n)
{
    if (Kind != kvCharacter || n <= Size)
        return;
    // The old length is saved because Resize overwrites Size; the blanks start there. "AB" padded
    // to 5 gets blanks at offsets 2 to 4.
    const Integer old = Size;
    Resize(n);
    std::memset(Data + old, ' ', static_cast<std::size_t>(n - old));
    // Resize drops the kind to kvEmpty when the buffer had to grow, so it is set again.
    Kind = kvCharacter;
}

void TjqVariant::TrimBlanks()
{
    if (Kind != kvCharacter)
        return;
    // Only Size moves back; the buffer stays. A text of nothing but blanks ends with Size 0.
    while (Size > 0 && Data[Size - 1] == ' ')
        --Size;
}

bool TjqVariant::AsBoolean() const
{
    if (IsEmpty())
        return false;
    switch (Kind) {
    case kvCharacter:
        return IsTrueLetter(static_cast<char>(Data[0]));
    case kvNumeric:
        // The fraction is dropped first: 0.9 and -0.9 read as false, 1.5 as true.
        return std::trunc(Leading<double>(*this)) != 0;
    case kvLogical:
    case kvBinary:
        return Data[0] != 0;
    default:
        return false;
    }
}

Integer TjqVariant::AsDate() const
{
    if (IsEmpty())
        return 0;
    switch (Kind) {
    case kvCharacter:
        return DBFDate().DBFTextToJulian(AsString());
    case kvNumeric: {
        const double x = std::trunc(Leading<double>(*this));
        // Written as a negated range so that NaN, which fails every comparison, also gives 0. The
        // upper bound keeps the cast below in range.
        if (!(x > 0 && x < 2147483647.0))
            return 0;
        // Through the DBF text, so that a number that is no day reads as no date.
        return DBFDate().DBFTextToJulian(DBFDate().JulianToDBFText(static_cast<Integer>(x)));
    }
    case kvDate:
    case kvBinary:
        return Leading<Integer>(*this);
    default:
        return 0;
    }
}

double TjqVariant::AsFloat() const
{
    if (IsEmpty())
        return 0;
    switch (Kind) {
    case kvCharacter: {
        const String text = Trim(AsString());
        Extended value;
        if (TryStrToFloat(text, value))
            return value;
        // Numbers in tables are written with a point whatever the locale.
        TFormatSettings point = FormatSettings;
        point.DecimalSeparator = '.';
        return StrToFloat(text, point);
    }
    // Binary bytes carry no type of their own: they are read here as a double, while AsDate reads
    // them as an Integer day number.
    case kvNumeric:
    case kvBinary:
        return Leading<double>(*this);
    case kvDate:
        return Leading<Integer>(*this);
    case kvLogical:
        return Data[0] != 0 ? 1.0 : 0.0;
    default:
        return 0;
    }
}

String TjqVariant::AsString() const
{
    if (IsEmpty())
        return String();
    switch (Kind) {
    case kvCharacter:
    case kvBinary:
        return String(reinterpret_cast<const char*>(Data), static_cast<std::size_t>(Size));
    case kvNumeric:
        return FloatToStr(Leading<double>(*this));
    case kvDate:
        return DBFDate().JulianToDisplayText(AsDate());
    case kvLogical:
        return String(1, Data[0] != 0 ? LogicalTrueLetters[0] : LogicalFalseLetters[0]);
    default:
        return String();
    }
}

// bufferSize includes the terminator: a buffer of 10 takes at most 9 characters, and a longer text
// is cut without notice.
void TjqVariant::ToText(char* buffer, Integer bufferSize) const
{
    if (!buffer || bufferSize < 1)
        return;
    const String s = AsString();
    const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

int TjqVariant::Compare(const TjqVariant* other, int& position, const Byte* table, int shortResult) const
{
    return CompareAs(Kind, other, position, table, shortResult);
}

// Presenting a number as binary matters when the other value is binary: the stored bytes are then
// compared, where Compare would read both as doubles. Against another number CompareAs takes the
// kind from the other side, so the two still compare by value.
int TjqVariant::CompareAsBytes(const TjqVariant* other, int& position, const Byte* table, int shortResult) const
{
    return CompareAs(Kind == kvNumeric ? Byte(kvBinary) : Kind, other, position, table, shortResult);
}

int TjqVariant::CompareAs(Byte kind, const TjqVariant* other, int& position, const Byte* table,
                          int shortResult) const
{
    position = 0;
    // A value of kind kvEmpty equals a null or zero-length other. A value of any other kind sorts
    // after a null one, even when it has no bytes.
    if (Kind == kvEmpty)
        return other && other->Size > 0 ? -1 : 0;
    if (!other)
        return 1;

    // Emptiness decides before kinds: an empty value sorts first whatever
    // kind it was given.
    if (IsEmpty() || other->IsEmpty()) {
        if (IsEmpty() && other->IsEmpty())
            return 0;
        return IsEmpty() ? -1 : 1;
    }

    // Binary gives way to the other side's kind, so a raw key can be compared with a typed value;
    // two different typed kinds raise the mismatch error.
    Byte effective;
    if (kind == other->Kind || other->Kind == kvBinary)
        effective = kind;
    else if (kind == kvBinary)
        effective = other->Kind;
    else
        throw EPelmiraError(jq6_cnst::SVariantMismatch);

    switch (effective) {
    case kvCharacter: {
        int r = CompareBytes(*this, *other, position, table);
        // A negative result with position past Size means this text is a proper prefix of the
        // other, and shortResult decides. "SMI" against "SMITH" stops at position 4 with Size 3:
        // shortResult 0 makes them equal, 1 puts "SMI" after. The reverse, "SMITH" against "SMI",
        // stays 1.
        if (r < 0 && position > Size)
            r = Sign(shortResult);
        return r;
    }
    case kvBinary:
        return CompareBytes(*this, *other, position, nullptr);
    case kvNumeric: {
        const double a = Leading<double>(*this);
        const double b = Leading<double>(*other);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case kvDate: {
        const Integer a = Leading<Integer>(*this);
        const Integer b = Leading<Integer>(*other);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case kvLogical:
        if (Data[0] == other->Data[0])
            return 0;
        return Data[0] != 0 ? 1 : -1;
    default:
        throw EPelmiraError(jq6_cnst::SVariantMismatch);
    }
}

// --- TjqHugeSet ------------------------------------------------------------

void TjqHugeSet::ClearAll()
{
    // The chunks are zeroed but kept for reuse; highestBit_ at -1 makes Test answer false without
    // reading them.
    for (auto& chunk : chunks_)
        std::memset(chunk.get(), 0, ChunkBytes);
    highestBit_ = -1;
}

void TjqHugeSet::Change(Integer n, TjqBitOperation operation)
{
    if (n < 0)
        return;
    const std::size_t chunk = static_cast<std::size_t>(n / ChunkBits);
    // Chunks are filled in without gaps from 0 and start zeroed, so a high number allocates all
    // those below it, even for boClear.
    while (chunks_.size() <= chunk)
        chunks_.push_back(std::make_unique<Byte[]>(ChunkBytes));
    // Bit 21, for example, is in byte 21 / 8 = 2 under mask 1 << 5 = 32.
    Byte& byte = chunks_[chunk][static_cast<std::size_t>((n / 8) % ChunkBytes)];
    const Byte mask = static_cast<Byte>(1u << (n % 8));
    switch (operation) {
    case boClear:
        byte = static_cast<Byte>(byte & ~mask);
        break;
    case boSet:
        byte = static_cast<Byte>(byte | mask);
        break;
    case boToggle:
        byte = static_cast<Byte>(byte ^ mask);
        break;
    }
    // This is the highest number changed since the last ClearAll, not the highest bit set:
    // clearing or toggling raises it too.
    if (n > highestBit_)
        highestBit_ = n;
}

bool TjqHugeSet::Test(Integer n) const
{
    // The upper bound also protects the chunk access, since every number up to highestBit_ has its
    // chunk allocated.
    if (n < 0 || n > highestBit_)
        return false;
    const Byte byte = chunks_[static_cast<std::size_t>(n / ChunkBits)][static_cast<std::size_t>((n / 8) % ChunkBytes)];
    return (byte & (1u << (n % 8))) != 0;
}

// --- TjqCollection -----------------------------------------------------------

TjqCollection::~TjqCollection()
{
    ClearItems();
}

void TjqCollection::ReleaseItem(TObject* item)
{
    delete item;
}

void TjqCollection::RemoveItem(TObject* item)
{
    // An object that is not in the list is left alone and not freed.
    const int index = TList::IndexOf(item);
    if (index < 0)
        return;
    // The entry goes before the object does, so the object's destructor no longer finds itself in
    // the list.
    Delete(index);
    ReleaseItem(item);
}

void TjqCollection::ClearItems()
{
    // Detach first: an item's destructor may look at the list.
    std::vector<TObject*> items;
    items.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        items.push_back(Items(i));
    TList::Clear();
    for (TObject* item : items)
        if (item)
            ReleaseItem(item);
}

// --- file names ----------------------------------------------------------------

String DefaultExtension(const String& name, const String& ext)
{
    if (!ExtractFileExt(name).empty())
        return name;
    // The period is optional in ext: "ORDERS" with "DBF" or ".DBF" gives "ORDERS.DBF". An empty
    // ext returns the name unchanged.
    if (!ext.empty() && ext.front() != '.')
        return name + "." + ext;
    return name + ext;
}

String BareFileName(const String& name)
{
    return ChangeFileExt(ExtractFileName(name), "");
}

// The buffer must hold n + 1 bytes, because the terminator is written at text[n]. "AB" padded with
// "*" to 5 becomes "AB***", and a text longer than n is cut to n characters.
void PadText(char* text, char ch, int n)
{
    if (!text || n < 0)
        return;
    int length = 0;
    // The scan stops at n, so a text without a terminator in its first n bytes is not read
    // further.
    while (length < n && text[length] != '\0')
        ++length;
    for (int i = length; i < n; ++i)
        text[i] = ch;
    text[n] = '\0';
}
