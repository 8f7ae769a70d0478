#pragma once
// Writing the files a run and the buttons leave for the user, and the
// words that say why a file could not be opened or written.
#include "classlib/core/Exceptions.h"
#include "classlib/core/Types.h"

class TStrings;

// An error of a run or a result told to the user in the program's own words.
XMLT_EXCEPTION(EReconciliationError, Exception);

// Why the system refused a file, in a few words, by its error code.
String SystemErrorReason(unsigned long code);

// Writes the lines into fileName (created or emptied) as text lines ending
// in CR LF; false with reason set when the file could not be made or written
// (a file written in part is removed).
bool WriteLinesFile(TStrings* lines, const String& fileName, String& reason);
