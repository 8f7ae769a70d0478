#pragma once
// Message texts of the dBase table engine. "%s" stands for the file (or
// field, tag, function) concerned; raise them through Format.
namespace jq6_cnst {
// Disk files
inline constexpr const char* SFileNotFound = "File %s could not be found";
inline constexpr const char* SAccessDenied = "Access denied to file %s";
inline constexpr const char* SCreateError = "Could not create file %s";
inline constexpr const char* SReadError = "Error on Read of file %s";
// A failed write adds ": " and the system's own reason after the text: a
// full disk, a lost share and a refused access need different remedies.
inline constexpr const char* SWriteError = "Error writing to %s";
inline constexpr const char* SFlushError = "Error on Flush for file %s";
inline constexpr const char* SFileSizeError = "Error getting FileSize for file %s";
inline constexpr const char* SRenameError = "Error on Rename of file %s";
inline constexpr const char* STruncateError = "Error in Truncate of file %s";
inline constexpr const char* SUnlockError = "Error in Unlock of file %s";
inline constexpr const char* SCanNotLock = "Can not Lock file %s";
// First "%s" is the operation word ("Truncate", "Zap", "SetPassword").
inline constexpr const char* SFullAccessRequired = "%s requires full access to file %s";

// Tables, records and memos
inline constexpr const char* SInvalidHeader = "Table Header for %s is invalid";
inline constexpr const char* SRecordNotInTable = "Record number %d is not in table %s";
// A record image written over another record than the one it was read from.
inline constexpr const char* SWriteNotRead =
    "Запись %d таблицы %s не та, что была прочитана: запись сохраняется только на то место, откуда она прочитана";
inline constexpr const char* SPasswordForPlainFile = "A Password is included for unencrypted file %s";
inline constexpr const char* SNoPassword = "No Password for encrypted file %s";
inline constexpr const char* SBadMemo = "Memo record is bad in %s";
inline constexpr const char* SCannotFindFile = "Cannot find file %s";
inline constexpr const char* SRecordRangeError = "Record request beyond range of table";
inline constexpr const char* SRecordLocked = "Record is locked by another user";
inline constexpr const char* SCannotDelete = "Cannot delete the record";
inline constexpr const char* SCannotRecall = "Cannot recall the record";
inline constexpr const char* SCouldNotLockIndexes = "Could not lock indexes for Table %s";

// Fields
inline constexpr const char* SNoFieldName = "There is no field name %s";
inline constexpr const char* SInvalidFieldValue = "Invalid %s value for field %s";
inline constexpr const char* SInvalidDateInField = "Invalid date in field %s";
inline constexpr const char* SInvalidNumericInField = "Invalid numeric value in field %s";
inline constexpr const char* SFieldIncorrectType = "Field %s is the incorrect type";

// Indexes and sorting
inline constexpr const char* SIndexCorrupted = "Index file %s is corrupted";
// Follows a damaged file's message ("Table Header for %s is invalid",
// "Memo record is bad in %s", "Index file %s is corrupted"), which stays at
// its front for callers that match it: where in the file the damage is, so
// that whoever repairs the file need not search all of it.
inline constexpr const char* SAtFileOffset = "%s (смещение %d)";
// The index file, then the reason.
inline constexpr const char* SIndexExpressionFailed = "Key expression of index file %s cannot be evaluated: %s";
// The tag, then the longest text the header holds.
inline constexpr const char* SKeyExpressionTooLong = "Key expression of tag %s is longer than %d characters";
inline constexpr const char* SForExpressionTooLong = "FOR expression of tag %s is longer than %d characters";
// An index that may miss changes of its table, opened where it cannot be rebuilt.
inline constexpr const char* SIndexOutOfDate =
    "Индексный файл %s может не соответствовать таблице %s: таблица была закрыта аварийно или изменена без "
    "этого индекса. Откройте таблицу монопольно для записи, и индекс будет перестроен";
// The same, when the table's header carries the flag of changes under way
// (byte 30, which other programs leave as zero).
inline constexpr const char* SIndexOutOfDateFlag =
    "Индексный файл %s может не соответствовать таблице %s: в заголовке таблицы стоит отметка незавершённых "
    "изменений (байт 30 равен 1). Её оставляет программа, прерванная во время записи в таблицу, либо другая "
    "программа записала этот байт. Пока отметка стоит, индекс не открывается ни для совместной работы, ни для "
    "чтения. Откройте таблицу монопольно для записи (без других пользователей) вместе с этим индексом: индекс "
    "будет перестроен, а отметка снята при закрытии таблицы";
// A rebuild that cannot finish: the index file, then the tag, its key.
inline constexpr const char* SRebuildKeyFailed =
    "Индексный файл %s не перестроен: ключевое выражение тега %s (%s) не вычисляется для этой таблицы. Прежний "
    "файл индекса оставлен без изменений";
// The index file, then the system's reason.
inline constexpr const char* SRebuildReplaceFailed =
    "Индексный файл %s не перестроен: не удалось заменить его новым файлом (%s). Прежний файл индекса оставлен";
// A rebuild stopped after the former file had gone, whose file beside
// could not take its name: the index file, the file beside, the system's reason.
inline constexpr const char* SIndexBesideNotRenamed =
    "Индексный файл %s не найден, а оставленный рядом с ним файл прерванной перестройки %s не удалось "
    "переименовать в него (%s). Переименуйте файл вручную или удалите его, чтобы индекс был создан заново";
inline constexpr const char* SIndexAlreadyOpen = "Index file %s already open";
inline constexpr const char* SCannotFindTag = "Cannot find index tag %s";
inline constexpr const char* SNoIndexForFind = "No index is assigned for Find operation";
inline constexpr const char* SSortKeyLength = "Sort key length must be 1-%d bytes, is %d";
inline constexpr const char* SSortKeysAfterRetrieval = "Cannot add sort keys after beginning retrieval";
inline constexpr const char* SVariantCannotBeSorted = "Variant type cannot be sorted";
inline constexpr const char* SVariantMismatch = "Variant types mismatch for compare";

// Expressions and functions
inline constexpr const char* SSyntaxError = "Syntax Error in expression \"%s\"";
inline constexpr const char* SMissingParenthesis = "Missing closing parentheses";
inline constexpr const char* SMissingPeriod = "Missing closing period";
inline constexpr const char* SExpectingLogical = "Expecting \".T.\" or \".F.\"";
inline constexpr const char* SMissingQuote = "Missing closing \"%s\" on literal";
inline constexpr const char* SNoFunction = "There is no function for %s";
inline constexpr const char* SUnknownIdentifier = "Field/variable %s is unknown";
inline constexpr const char* SCannotEvaluate = "Expression cannot be evaluated";
inline constexpr const char* STargetMissing = "Target value missing for %s operation";
inline constexpr const char* SSidesDoNotMatch = "The two sides of an operation do not match";
inline constexpr const char* SValueRequiredInvalid = "A %s value is required but invalid";
inline constexpr const char* SArgumentNeeded = "%s needed for Argument %d of %s";
inline constexpr const char* SArgumentMustBe = "Argument for %s must be %s";
inline constexpr const char* SValueRequiredFor = "A value is required for %s";
inline constexpr const char* SSameTypeArguments = "All arguments for %s must be of the same type";
// The expression, then the bound (and, in the second form, the file concerned).
inline constexpr const char* STextTooLong = "Выражение \"%s\" строит текст длиннее %d символов";
inline constexpr const char* STextTooLongIn = "Выражение \"%s\" (файл %s) строит текст длиннее %d символов";
inline constexpr const char* SExpressionTooDeep = "Выражение \"%s\" вложено глубже %d уровней";
inline constexpr const char* SExpressionTooDeepIn = "Выражение \"%s\" (файл %s) вложено глубже %d уровней";
} // namespace jq6_cnst
