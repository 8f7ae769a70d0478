/*
 * Holds the texts of data-set errors as compile-time constants and declares the two functions that
 * raise them. Texts without a placeholder go to DatabaseError as they are, and those with one %s
 * go through DatabaseErrorFmt. A text with several placeholders has to be formatted by the caller
 * first.
 */
#pragma once
// Message texts of the data-set framework and the way it raises them.
#include "classlib/core/Types.h"

namespace DBConsts {
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
// FieldByName fills this with the name that was looked for, BindFields with the display name of
// the field that has no definition.
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SNotIndexField = "Field '%s' is not indexed and cannot be modified";
// Takes the field, the type the field expects and the type its definition has, in that order.
// DatabaseErrorFmt carries only one argument, so BindFields formats this text itself and throws
// directly.
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldValueError = "Invalid value for field '%s'";
// The value comes first here and the field second, then the two ends of the range; the texts above
// start with the field.
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// Two arguments, the rejected text and then the field; the float and boolean texts below keep this
// order.
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SFieldNameMissing = "Field name missing";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotAvailable = "Bookmark is not available";
inline constexpr const char* SRecordRange = "Record request beyond range of table";
inline constexpr const char* SFieldDefNotFound = "Field definition '%s' not found";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoFieldIndexes = "No index currently active";
} // namespace DBConsts

// Raises EDatabaseError with the message as it stands: the texts the user
// sees are the data-set messages themselves, without the component's name.
[[noreturn]] void DatabaseError(const String& message);
// The same with the message formatted from one text argument.
[[noreturn]] void DatabaseErrorFmt(const char* format, const String& arg);
