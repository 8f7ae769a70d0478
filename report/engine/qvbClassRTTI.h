#pragma once
// Script binding of the report classes: report objects, data sets, pages,
// bands, the report, its engine and outline, with the library's constants,
// enumerations and date functions.
#include "report/model/qvbUnicodeUtils.h"

// The script name of the text lines of text objects.
class TWideStrings : public TqvbWideStringList {
    XMLT_CLASS(TWideStrings, TqvbWideStringList)
    TWideStrings() = default;
};

// Adds the binding module to the script engine's list once; scripts made
// from then on (reports created later) know the report classes.
void RegisterReportScriptBindings();
