#pragma once
// Enumerations and small types shared by data sets, fields and links.
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"

XMLT_ENUM(TFieldType, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
          ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
          ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint)

XMLT_ENUM(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc)

XMLT_ENUM(TDataSetState, dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
          dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening)

XMLT_ENUM(TFilterOption, foCaseInsensitive, foNoPartialCompare)
XMLT_SET(TFilterOptions, TFilterOption)

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll
};

// Modes and answers of the step that fills a record buffer.
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// What a buffer holds: a record of the cursor, a new record not yet posted,
// or a marker of the beginning or end of the data.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncOption { rmExact, rmCenter };
using TResyncMode = TSet<TResyncOption>;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TDataAction { daFail, daAbort, daRetry };

// A buffer of the record cache; its layout belongs to the data set.
using TRecordBuffer = char*;
// Bookmark bytes as a value (BookmarkSize bytes, empty for none).
using TBookmarkStr = String;

// Bit set of the states in which fields may be written.
constexpr bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }
