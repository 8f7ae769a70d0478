#pragma once
// A character field of a table handler's record image, read and written as
// the data set's FieldText and SetFieldText read and write it: for the
// reconciliation's loops, which append, edit and walk records on the
// handlers of tables opened exclusively, without the data set's buffers,
// states and field events for every record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "classlib/core/ShortCopy.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_tool.h"

// The length of text before its first NUL byte, at most length. Fields are
// short and read or written several times a record: eight bytes are looked
// at a time here rather than a call made to the runtime's search for each.
inline std::size_t LengthBeforeNul(const char* text, std::size_t length)
{
    std::size_t n = 0;
    for (; n + 8 <= length; n += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + n, 8);
        if ((bytes - 0x0101010101010101u) & ~bytes & 0x8080808080808080u)
            break;
    }
    while (n < length && text[n] != '\0')
        ++n;
    return n;
}

// Whether n bytes at a and b agree, eight at a time: names and field texts
// are short and compared for every element or record, where a call of the
// runtime costs more than the comparison.
inline bool SameBytes(const char* a, const char* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

inline bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

class TImageField {
public:
    // Raises "There is no field name %s" for a name the table lacks.
    TImageField(JQO_dBaseFld* table, const String& name) : TImageField(table, table->FindField(name)) {}
    TImageField(JQO_dBaseFld* table, Integer number)
        : table_(table), number_(number), offset_(static_cast<std::size_t>(table->FieldOffset(number))),
          width_(static_cast<std::size_t>(table->FieldWidth(number))), character_(table->FieldTypeOf(number) == 'C')
    {
    }

    Integer Number() const { return number_; }

    // The text of the record image the handler works on: without trailing
    // blanks, ended at a NUL byte. It lasts until the image changes. This
    // and the writes below are inlined into the loops over every record,
    // where a call costs as much as the few bytes they move.
    [[gnu::always_inline]] std::string_view Text() const
    {
        const char* text = reinterpret_cast<const char*>(table_->CurrentBuffer) + offset_;
        return std::string_view(text, LengthBeforeNul(text, LengthWithoutTrailingBlanks(text, width_)));
    }

    // Put(from.Text()): between character fields of one width the bytes
    // are that already, unless a NUL cuts them.
    [[gnu::always_inline]] void CopyFrom(const TImageField& from) const
    {
        const char* text = reinterpret_cast<const char*>(from.table_->CurrentBuffer) + from.offset_;
        if (!character_ || !from.character_ || from.width_ != width_ || LengthBeforeNul(text, width_) != width_) {
            Put(from.Text());
            return;
        }
        CopyBytes(table_->CurrentBuffer + offset_, text, width_);
        table_->FieldChanged[static_cast<std::size_t>(number_)] = 1;
        table_->RecordModified = true;
    }

    // Puts the text up to a NUL byte, cut to the field's width; a
    // character field takes it as PutTextBytes puts it, without the
    // table's calls for the field's place, width and type each time.
    [[gnu::always_inline]] void Put(std::string_view text) const
    {
        const std::size_t length = LengthBeforeNul(text.data(), std::min(text.size(), width_));
        if (!character_) {
            table_->PutTextBytes(number_, text.data(), length);
            return;
        }
        Byte* place = table_->CurrentBuffer + offset_;
        CopyBytes(place, text.data(), length);
        std::memset(place + length, ' ', width_ - length);
        table_->FieldChanged[static_cast<std::size_t>(number_)] = 1;
        table_->RecordModified = true;
    }

private:
    JQO_dBaseFld* table_;
    Integer number_;
    std::size_t offset_;
    std::size_t width_;
    bool character_;
};
