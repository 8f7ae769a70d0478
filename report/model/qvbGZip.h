#pragma once
// Unpacking of the library's packed program resources: gzip members whose
// MTIME field carries the Adler-32 of the data (see tools/pack-resource.py).
#include "classlib/core/Types.h"

class TStream;
class TMemoryStream;

// Appends the unpacked data to target; storedName is the member's stored
// file name, empty when it has none. Damaged data raises
// EZDecompressionError ("data error").
void GUnzipResource(TStream* source, TMemoryStream* target, String& storedName);
